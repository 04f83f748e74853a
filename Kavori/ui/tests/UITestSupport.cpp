#include "UITestSupport.hpp"

#include <gtest/gtest.h>

#include <QtQuickTest/quicktest.h>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>
#include <QTest>
#include <QVariantAnimation>

#include <chrono>

#include "Kavori/KavoriApplication.hpp"
#include "Kavori/UIModule.hpp"
#include "Kavori/testing/QuickWindows.hpp"

namespace kavori::testing {

namespace {

AnimationClock* installedClock = nullptr;

}  // namespace

AnimationClock::AnimationClock() {
  install();
  installedClock = this;
  keepAlive_.setStartValue(0);
  keepAlive_.setEndValue(1);
  keepAlive_.setDuration(1000);
  keepAlive_.setLoopCount(-1);
  keepAlive_.start();
  QCoreApplication::sendPostedEvents();
}

AnimationClock::~AnimationClock() {
  keepAlive_.stop();
  installedClock = nullptr;
  uninstall();
}

void AnimationClock::advance(int milliseconds) {
  ASSERT_NE(installedClock, nullptr) << "the test program installs the animation clock";
  // Animations started since the last tick begin now: their start is
  // posted, and so is, from there, the start of the timer that runs them.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents();
  installedClock->now_ += milliseconds;
  installedClock->QAnimationDriver::advance();
  QCoreApplication::sendPostedEvents();
}

void AnimationClock::start() {
  startedAt_ = now_;
  QAnimationDriver::start();
}

QmlScene::QmlScene(const QString& source, SceneOptions options) {
  auto* application = qobject_cast<KavoriApplication*>(QCoreApplication::instance());
  if (!application) {
    ADD_FAILURE() << "the views' tests run in a KavoriApplication";
    return;
  }
  tokens_ = std::make_unique<DSTokens>(application->pointerDriven());
  tokens_->setAppearance(options.appearance);
  tokens_->setReduceMotion(options.reduceMotion);
  view_ = std::make_unique<QQuickView>();
  UIModule::addTo(*view_->engine(), *tokens_);

  const QList<QScreen*> screens = QGuiApplication::screens();
  QScreen* screen = screens.value(options.scale == 2 ? 1 : 0);
  view_->setScreen(screen);
  view_->setPosition(screen->geometry().topLeft() + QPoint(20, 20));
  view_->setColor(Qt::transparent);
  view_->setResizeMode(QQuickView::SizeViewToRootObject);

  QQmlComponent component(view_->engine());
  component.setData(source.toUtf8(), QUrl(QStringLiteral("qrc:/tests/Scene.qml")));
  QObject* object = component.createWithInitialProperties(options.properties);
  if (!object) {
    ADD_FAILURE() << component.errorString().toStdString();
    return;
  }
  root_ = qobject_cast<QQuickItem*>(object);
  if (!root_) {
    delete object;
    ADD_FAILURE() << "the scene's root is no item";
    return;
  }
  view_->setContent(component.url(), nullptr, root_);
  view_->show();
  if (!QTest::qWaitForWindowExposed(view_.get())) ADD_FAILURE() << "the scene was never shown";
  EXPECT_EQ(view_->devicePixelRatio(), options.scale);
}

QmlScene::~QmlScene() {
  if (view_) view_->hide();
}

QQuickItem* findItem(QQuickItem* item, const QString& objectName) {
  if (!item) return nullptr;
  if (item->objectName() == objectName) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = findItem(child, objectName)) return found;
  return nullptr;
}

QQuickItem* QmlScene::find(const QString& objectName) const {
  return findItem(root_, objectName);
}

void polish(QQuickWindow& window) {
  // A layout that grew changes the root's size, which the window then takes,
  // which may lay out again.
  for (int round = 0; round < 4 && QQuickTest::qIsPolishScheduled(&window); ++round) {
    if (!QQuickTest::qWaitForPolish(&window)) ADD_FAILURE() << "the window was never polished";
    QCoreApplication::processEvents();
  }
}

void QmlScene::polish() {
  testing::polish(*view_);
}

QImage QmlScene::grab() {
  polish();
  return view_->grabWindow();
}

QPoint QmlScene::centreOf(const QQuickItem* item) {
  polish();
  return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void QmlScene::hover(const QQuickItem* item) {
  QTest::mouseMove(view_.get(), centreOf(item));
}

void QmlScene::press(const QQuickItem* item) {
  QTest::mousePress(view_.get(), Qt::LeftButton, {}, centreOf(item));
}

void QmlScene::release(const QQuickItem* item) {
  QTest::mouseRelease(view_.get(), Qt::LeftButton, {}, centreOf(item));
}

void QmlScene::moveAway() {
  // A point of the window that no control takes.
  QTest::mouseMove(view_.get(), QPoint(view_->width() - 1, view_->height() - 1));
}

void QmlScene::focusByKeyboard(QQuickItem* item) {
  view_->requestActivate();
  if (!QTest::qWaitForWindowActive(view_.get())) ADD_FAILURE() << "the scene never became active";
  item->forceActiveFocus(Qt::TabFocusReason);
}

void QmlScene::keyPress(Qt::Key key) {
  QTest::keyPress(view_.get(), key);
}

void QmlScene::keyRelease(Qt::Key key) {
  QTest::keyRelease(view_.get(), key);
}

TestCore::TestCore() : bridge(bridgeTo(io)) {}

bool TestCore::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return testing::runUntil(io, done, limit);
}

void TestCore::settle() {
  // A job of either side may queue one on the other: a few rounds reach
  // the end of any chain the views start.
  for (int round = 0; round < 8; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    io.restart();
    io.poll();
  }
}

const PointerDrivenRecorder& pointerRecorder() {
  return qobject_cast<KavoriApplication*>(QCoreApplication::instance())->pointerDriven();
}

QString saveScreenshot(const QImage& image, const QString& suite, const QString& name, Look look) {
  const QDir folder(QStringLiteral(KAVORI_SCREENSHOTS "/") + suite);
  if (!folder.mkpath(QStringLiteral(".")))
    ADD_FAILURE() << "cannot make " << folder.path().toStdString();
  const QString path =
      folder.filePath(QStringLiteral("%1-%2@%3x.png")
                          .arg(name, look.appearance == Appearance::dark ? QStringLiteral("dark")
                                                                         : QStringLiteral("light"))
                          .arg(look.scale));
  EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
  return path;
}

}  // namespace kavori::testing
