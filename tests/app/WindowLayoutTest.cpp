// The window's layout in each mode, at the platform's font and at the
// larger font of a desktop: no two group boxes, edits or the log pane
// overlap, nothing is cut off, and every field the mode shows can be
// scrolled into view, at the window's own size and at its least size. On
// every test screen down to 640 by 360 pixels, at the scale and font
// resolution the run gives, the window opens centred within the screen's
// free area, and the log pane and the buttons below it stay on the screen
// in every mode, maximized or not.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "app/MigrationModes.h"
#include "app/WindowHarness.h"

namespace movrano::testing {
namespace {

// The controls that must stay on the screen whatever the fields need.
constexpr const char* kAlwaysShown[] = {"mmLog", "btnCopyLog", "btnSaveLog", "btnImport",
                                        "Button1"};

void Settle() {
  for (int i = 0; i < 3; ++i)
    QApplication::sendPostedEvents();
}

std::string NameOf(const QWidget* widget) {
  const QString name = widget->objectName();
  return (name.isEmpty() ? QString(widget->metaObject()->className()) : name).toStdString();
}

std::string Describe(const QRect& r) {
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " +
         std::to_string(r.x()) + "," + std::to_string(r.y());
}

QRect InWindow(const QWidget* widget, const QWidget& window) {
  return {widget->mapTo(&window, QPoint(0, 0)), widget->size()};
}

// The part of the widget that its parents let show.
QRect ShownInWindow(const QWidget* widget, const QWidget& window) {
  QRect shown = InWindow(widget, window);
  for (const QWidget* parent = widget->parentWidget(); parent && parent != &window;
       parent = parent->parentWidget()) {
    shown &= InWindow(parent, window);
  }
  return shown;
}

// The scroll area that holds the widget, if any.
QScrollArea* ScrolledBy(const QWidget* widget) {
  for (; widget; widget = widget->parentWidget()) {
    const QWidget* parent = widget->parentWidget();
    auto* area = parent ? qobject_cast<QScrollArea*>(parent->parentWidget()) : nullptr;
    if (area && area->widget() == widget) return area;
  }
  return nullptr;
}

bool CutOff(const QWidget* widget) {
  // A combo box's edit lies within the combo box's frame.
  if (qobject_cast<const QComboBox*>(widget->parentWidget())) return false;
  if (widget->hasHeightForWidth())
    return widget->height() < widget->heightForWidth(widget->width());
  const QSize least = widget->minimumSizeHint();
  return least.isValid() && (widget->width() < least.width() || widget->height() < least.height());
}

// What is wrong with the window's layout as it stands, one line a fault.
std::vector<std::string> LayoutFaults(QWidget& window) {
  std::vector<std::string> faults;
  std::vector<QWidget*> boxes;  // group boxes and edits
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (widget->isWindow() || !widget->isVisible()) continue;
    QWidget* parent = widget->parentWidget();
    // What a scroll area holds may be larger than its viewport.
    const QScrollArea* area = ScrolledBy(widget);
    const bool scrolled = area && area->widget() == widget;
    if (!scrolled && !parent->rect().contains(widget->geometry())) {
      faults.push_back(NameOf(widget) + " lies outside " + NameOf(parent));
    }
    if (CutOff(widget)) faults.push_back(NameOf(widget) + " is cut off");
    if (qobject_cast<QGroupBox*>(widget) || qobject_cast<QLineEdit*>(widget) ||
        qobject_cast<QComboBox*>(widget) || qobject_cast<QPlainTextEdit*>(widget)) {
      boxes.push_back(widget);
    }
  }
  for (size_t i = 0; i < boxes.size(); ++i) {
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      QWidget* a = boxes[i];
      QWidget* b = boxes[j];
      if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
      const QRect common = ShownInWindow(a, window).intersected(ShownInWindow(b, window));
      if (!common.isEmpty()) {
        faults.push_back(NameOf(a) + " overlaps " + NameOf(b) + " by " +
                         std::to_string(common.height()) + " pixels");
      }
    }
  }
  return faults;
}

// The window within its screen's free area, and the log pane (a few lines
// of it at least) and the buttons below it whole in the window.
std::vector<std::string> FooterFaults(QWidget& window) {
  std::vector<std::string> faults;
  const QRect area = window.screen()->availableGeometry();
  if (!area.contains(window.frameGeometry())) {
    faults.push_back("the window (" + Describe(window.frameGeometry()) +
                     ") leaves the screen's area (" + Describe(area) + ")");
  }
  for (const char* name : kAlwaysShown) {
    const auto* widget = window.findChild<QWidget*>(name);
    const QRect shown = ShownInWindow(widget, window);
    if (!widget->isVisible() || shown != InWindow(widget, window) ||
        !window.rect().contains(shown)) {
      faults.push_back(std::string(name) + " shows " + Describe(shown) + " of " +
                       Describe(InWindow(widget, window)));
    }
  }
  const auto* pane = window.findChild<QPlainTextEdit*>("mmLog");
  if (pane->viewport()->height() < 3 * pane->fontMetrics().lineSpacing()) {
    faults.push_back("the log pane shows less than three lines");
  }
  return faults;
}

// The fields the mode shows that do not come whole into view when the
// user scrolls to them.
std::vector<std::string> FieldsOutOfReach(QWidget& window) {
  std::vector<std::string> faults;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (!widget->isVisible() || qobject_cast<QComboBox*>(widget->parentWidget())) continue;
    if (!qobject_cast<QLineEdit*>(widget) && !qobject_cast<QComboBox*>(widget) &&
        !qobject_cast<QAbstractButton*>(widget)) {
      continue;
    }
    if (QScrollArea* area = ScrolledBy(widget)) {
      // The whole control, not the text cursor in it.
      const QRect where(widget->mapTo(area->widget(), QPoint(0, 0)), widget->size());
      area->ensureVisible(where.center().x(), where.center().y(), where.width() / 2 + 1,
                          where.height() / 2 + 1);
      Settle();
    }
    if (ShownInWindow(widget, window) != InWindow(widget, window)) {
      faults.push_back(NameOf(widget) + " shows " + Describe(ShownInWindow(widget, window)) +
                       " of " + Describe(InWindow(widget, window)));
    }
  }
  return faults;
}

QScreen* ScreenNamed(const QString& name) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->name() == name) return screen;
  }
  return nullptr;
}

// On the large screen, which has room for the window at every scale the
// tests run at.
class WindowLayout : public WindowTest, public ::testing::WithParamInterface<int> {
 protected:
  WindowLayout() : platformFont_(QApplication::font()) {
    if (GetParam() > 0) QApplication::setFont(QFont("DejaVu Sans", GetParam()));
  }
  ~WindowLayout() override { QApplication::setFont(platformFont_); }

  // With MOVRANO_WINDOW_SHOTS naming a folder, each mode's look goes there.
  void keepShot(int item, const char* size) {
    const QString folder = qEnvironmentVariable("MOVRANO_WINDOW_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    const QString name =
        QString("%1/mode-%2-font-%3-%4").arg(folder).arg(item).arg(GetParam()).arg(size);
    window().grab().save(name + ".png");
    // The whole screen shows where the window stands once the display has
    // drawn it.
    if (QTest::qWaitForWindowExposed(&window())) {
      QTest::qWait(300);
      window().screen()->grabWindow(0).save(name + "-screen.png");
    }
  }

 private:
  QFont platformFont_;
};

TEST_P(WindowLayout, NothingOverlapsOrIsCutOffInAnyMode) {
  open(ScreenNamed("Large"));
  // 917 by 850 where the screen has room (the test screen has) and the
  // font lets the window be that narrow, and that size in every mode.
  const QSize opened = QSize(917, 850)
                           .boundedTo(window().screen()->availableGeometry().size() -
                                      (window().frameGeometry().size() - window().size()))
                           .expandedTo(window().minimumSize());
  for (int item = 0; item <= kLastModeItem; ++item) {
    selectItem(item);
    Settle();
    EXPECT_EQ(window().size(), opened) << "mode item " << item;
    EXPECT_EQ(LayoutFaults(window()), std::vector<std::string>{}) << "mode item " << item;
    EXPECT_EQ(FieldsOutOfReach(window()), std::vector<std::string>{}) << "mode item " << item;
    keepShot(item, "opened");
  }
  // The offline mode shows one control more, on the Solo Vault line.
  selectItem(2);
  click("Check_Offline");
  Settle();
  EXPECT_EQ(LayoutFaults(window()), std::vector<std::string>{}) << "offline mode";
}

// At the least size of each mode the log pane and the buttons show, and
// the fields scroll: each comes whole into view.
TEST_P(WindowLayout, AtItsLeastSizeEachModeShowsTheLogAndTheButtonsAndScrollsTheFields) {
  open(ScreenNamed("Large"));
  for (int item = 0; item <= kLastModeItem; ++item) {
    selectItem(item);
    Settle();
    window().resize(window().minimumSize());
    Settle();
    EXPECT_EQ(LayoutFaults(window()), std::vector<std::string>{}) << "mode item " << item;
    EXPECT_EQ(FooterFaults(window()), std::vector<std::string>{}) << "mode item " << item;
    EXPECT_EQ(FieldsOutOfReach(window()), std::vector<std::string>{}) << "mode item " << item;
    keepShot(item, "least");
  }
}

// 0: the platform's own font; then a desktop's larger one.
INSTANTIATE_TEST_SUITE_P(Fonts, WindowLayout, ::testing::Values(0, 11));

// A mode that shows more (the Oracle one) leaves no height behind once a
// mode that shows less is back.
TEST_F(WindowTest, AModeThatNeedsLessHeightGivesTheHeightBack) {
  open();
  window().resize(window().minimumSize());
  Settle();
  const QSize least = window().size();
  for (const int item : {4, 0, 2, 4, 3}) {
    selectItem(item);
    Settle();
  }
  selectItem(0);
  Settle();
  EXPECT_EQ(window().size(), least);
}

// Where the window should stand along one of the screen's axes: its own
// size when that fits, else what fits, never less than its least size (a
// large font makes it wider than its own size); centred.
struct Span {
  int start;
  int length;
};

Span Expected(int areaStart, int areaLength, int wanted, int least, int frame) {
  const int length = std::max(least, std::min(wanted, areaLength - frame));
  return {areaStart + (areaLength - length - frame) / 2, length};
}

// The test screens by name (the test entry's screen configuration), at the
// scale and font resolution that the run gives (QT_SCALE_FACTOR,
// QT_FONT_DPI). The window is made for screens of 800 by 500 and more; it
// is held to screens down to 640 by 360, a 1280 by 720 screen at 200 % (a
// 1366 by 768 one with a 192-dpi font is 683 by 384).
class WindowOnScreen : public WindowTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    screen_ = ScreenNamed(GetParam());
    ASSERT_NE(screen_, nullptr) << GetParam();
    const QSize size = screen_->geometry().size();
    if (size.width() < 640 || size.height() < 360) {
      GTEST_SKIP() << GetParam() << " is " << size.width() << "x" << size.height()
                   << " at this scale";
    }
    open(screen_);
    ASSERT_EQ(window().screen(), screen_);
  }

  QScreen* screen_ = nullptr;
};

TEST_P(WindowOnScreen, OpensCentredWithinTheAvailableArea) {
  const QRect area = screen_->availableGeometry();
  const QRect frame = window().frameGeometry();
  const QSize extra = frame.size() - window().size();
  const QSize least = window().minimumSize();
  const Span x = Expected(area.x(), area.width(), 917, least.width(), extra.width());
  const Span y = Expected(area.y(), area.height(), 850, least.height(), extra.height());
  const QRect expected(x.start, y.start, x.length + extra.width(), y.length + extra.height());
  const QPoint offset = frame.topLeft() - expected.topLeft();
  EXPECT_TRUE(frame.size() == expected.size() && std::abs(offset.x()) <= 1 &&
              std::abs(offset.y()) <= 1)
      << Describe(frame) << ", expected " << Describe(expected) << " on the screen's area "
      << Describe(area) << ", least size " << least.width() << "x" << least.height();
}

TEST_P(WindowOnScreen, TheLogAndTheButtonsStayOnTheScreenInEveryModeMaximizedOrNot) {
  const auto check = [this](const std::string& how) {
    for (const int item : {4, 0, 1, 3, 4, 2}) {
      selectItem(item);
      Settle();
      EXPECT_EQ(FooterFaults(window()), std::vector<std::string>{})
          << "mode item " << item << ", " << how;
      EXPECT_EQ(LayoutFaults(window()), std::vector<std::string>{})
          << "mode item " << item << ", " << how;
      EXPECT_EQ(FieldsOutOfReach(window()), std::vector<std::string>{})
          << "mode item " << item << ", " << how;
    }
  };
  check("as opened");
  window().showMaximized();
  Settle();
  check("maximized");
  window().showNormal();
  Settle();
  check("restored");
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowOnScreen,
                         ::testing::Values("Desktop", "Laptop", "Small", "Large", "FullHD",
                                           "Least"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(WindowTest, TheWindowOpensCentredOnItsScreen) {
  open();
  const QRect screen = window().screen()->availableGeometry();
  ASSERT_TRUE(screen.contains(window().frameGeometry())) << "the test screen is too small";
  const QPoint offCentre = window().frameGeometry().center() - screen.center();
  EXPECT_LE(offCentre.manhattanLength(), 2)
      << "off centre by " << offCentre.x() << ", " << offCentre.y();
}

}  // namespace
}  // namespace movrano::testing
