#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>

#include <vector>

#include "MacCore/OrbadgeRow.hpp"

namespace kavori {

// The home list's rows for the view, in the model's order. An update keeps
// each row that stays (its id) as the same item, changing only what changed
// in it, so that the row's view stays and can animate, say, its spinner
// turning into the ready glyph.
class OrbadgeRows : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the home page's model")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role {
    idRole = Qt::UserRole + 1,
    organizationRole,
    detailRole,
    initialsRole,
    registeringRole
  };

  explicit OrbadgeRows(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  const std::vector<OrbadgeRow>& rows() const { return rows_; }
  int count() const { return static_cast<int>(rows_.size()); }
  void update(const std::vector<OrbadgeRow>& rows);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 Q_SIGNALS:
  void countChanged();

 private:
  std::vector<OrbadgeRow> rows_;
};

}  // namespace kavori
