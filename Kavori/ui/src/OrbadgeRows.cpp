#include "Kavori/OrbadgeRows.hpp"

#include <algorithm>

namespace kavori {

void OrbadgeRows::update(const std::vector<OrbadgeRow>& rows) {
  const int before = count();
  const auto has = [](const std::vector<OrbadgeRow>& list, const std::string& id) {
    return std::any_of(list.begin(), list.end(),
                       [&](const OrbadgeRow& row) { return row.id == id; });
  };
  // The rows that went, from the end, so that each index still holds.
  for (int i = count() - 1; i >= 0; --i) {
    if (has(rows, rows_[i].id)) continue;
    beginRemoveRows({}, i, i);
    rows_.erase(rows_.begin() + i);
    endRemoveRows();
  }
  // Then row by row: the same row changed in place, a row further down moved
  // up to its new place, or a new row.
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const OrbadgeRow& wanted = rows[i];
    if (i < count() && rows_[i].id == wanted.id) {
      if (!(rows_[i] == wanted)) {
        rows_[i] = wanted;
        Q_EMIT dataChanged(index(i), index(i));
      }
      continue;
    }
    const auto found = std::find_if(rows_.begin() + i, rows_.end(),
                                    [&](const OrbadgeRow& row) { return row.id == wanted.id; });
    if (found != rows_.end()) {
      const int from = static_cast<int>(found - rows_.begin());
      beginMoveRows({}, from, from, {}, i);
      OrbadgeRow moved = std::move(*found);
      rows_.erase(found);
      rows_.insert(rows_.begin() + i, std::move(moved));
      endMoveRows();
      if (!(rows_[i] == wanted)) {
        rows_[i] = wanted;
        Q_EMIT dataChanged(index(i), index(i));
      }
      continue;
    }
    beginInsertRows({}, i, i);
    rows_.insert(rows_.begin() + i, wanted);
    endInsertRows();
  }
  if (count() != before) Q_EMIT countChanged();
}

int OrbadgeRows::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant OrbadgeRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  const OrbadgeRow& row = rows_[index.row()];
  switch (role) {
    case idRole:
      return QString::fromStdString(row.id);
    case organizationRole:
      return QString::fromStdString(row.organization);
    case detailRole:
      return QString::fromStdString(row.detail);
    case initialsRole:
      return QString::fromStdString(row.initials());
    case registeringRole:
      return row.passkey == OrbadgeRow::Passkey::registering;
    default:
      return {};
  }
}

QHash<int, QByteArray> OrbadgeRows::roleNames() const {
  return {{idRole, "id"},
          {organizationRole, "organization"},
          {detailRole, "detail"},
          {initialsRole, "initials"},
          {registeringRole, "registering"}};
}

}  // namespace kavori
