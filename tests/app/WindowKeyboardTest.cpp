// The window by keyboard alone and through a screen reader: Return and
// Enter press the focused button, the buttons below the log have access
// keys, and every control a person can reach says what it is.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <set>

#include "app/MigrationModes.h"
#include "app/WindowHarness.h"

namespace movrano::testing {
namespace {

// What a screen reader speaks as the control's name.
std::string AccessibleName(QWidget* widget) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  return accessible ? accessible->text(QAccessible::Name).toStdString() : std::string();
}

class WindowKeyboard : public WindowTest {
 protected:
  void SetUp() override {
    open();
    QApplication::setActiveWindow(&window());
  }
};

TEST_F(WindowKeyboard, ReturnAndEnterOnTheFocusedRunButtonPressIt) {
  prompter_.onConfirm = [](const std::string&) { return false; };
  auto* run = control<QPushButton>("btnImport");
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    run->setFocus();
    QTest::keyClick(run, key);
  }
  EXPECT_EQ(prompter_.confirmations.size(), 2u);
  EXPECT_FALSE(running());
}

// The captions read as they are, with one letter underlined; Alt and that
// letter press the button.
TEST_F(WindowKeyboard, AltAndTheUnderlinedLetterPressTheButtonsBelowTheLog) {
  const struct {
    const char* name;
    const char* caption;
    Qt::Key key;
  } buttons[] = {{"btnCopyLog", "Copy log", Qt::Key_O},
                 {"btnSaveLog", "Save log...", Qt::Key_S},
                 {"btnImport", "Run", Qt::Key_R},
                 {"Button1", "Close", Qt::Key_C}};
  for (const auto& b : buttons) {
    const QString text = control<QPushButton>(b.name)->text();
    EXPECT_EQ(QString(text).remove('&'), b.caption) << b.name;
    EXPECT_EQ(text.count('&'), 1) << b.name;
  }
  prompter_.onConfirm = [](const std::string&) { return false; };
  window().AddLogLine("Start migration");
  QGuiApplication::clipboard()->clear();
  // A button pressed by its access key shows itself down a moment first.
  const auto press = [this](Qt::Key key, const std::function<bool()>& pressed, const char* what) {
    QTest::keyClick(&window(), key, Qt::AltModifier);
    ServeEventsUntil(pressed, what);
  };
  press(
      Qt::Key_O, [] { return QGuiApplication::clipboard()->text().contains("Start migration"); },
      "Copy log by Alt+O");
  press(
      Qt::Key_S, [this] { return dialogs_.saveRequests.size() == 1; }, "Save log by Alt+S");
  press(
      Qt::Key_R, [this] { return prompter_.confirmations.size() == 1; }, "Run by Alt+R");
  press(
      Qt::Key_C, [this] { return !isOpen(); }, "Close by Alt+C");
}

// In a window too short for all the fields, the one that takes the focus
// scrolls into view.
TEST_F(WindowKeyboard, AFieldThatTakesTheFocusComesIntoView) {
  selectItem(4);
  window().resize(window().minimumSize());
  QApplication::sendPostedEvents();
  auto* area = control<QWidget>("FieldsArea");
  const auto shown = [&](QWidget* field) {
    const QRect where(field->mapTo(area, QPoint(0, 0)), field->size());
    return area->rect().contains(where);
  };
  for (const char* name : {"LabeledEdit_TVSInstaller", "rgMigrationModeItem0",
                           "LabeledEdit_OraUser", "edSourceVaultPath"}) {
    auto* field = control<QWidget>(name);
    field->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(shown(field)) << name;
  }
}

TEST_F(WindowKeyboard, EveryControlAPersonCanReachHasANameOfItsOwn) {
  const std::pair<const char*, const char*> named[] = {
      {"mmLog", "Log"},
      {"Button_BackupFileName", "Select Tavrin Vault backup file"},
      {"Button_TVSInstaller", "Select Tavrin Vault Installer file"},
      {"edSourceVaultPath", "Source vault path"},
      {"edDestVaultPath", "Destination vault path"},
      {"edDestVaultPathEdit", "Destination vault path"},
  };
  for (const auto& [name, spoken] : named) {
    EXPECT_EQ(AccessibleName(control<QWidget>(name)), spoken) << name;
  }
  // The captions stay as they are.
  EXPECT_EQ(control<QLabel>("Label1")->text(), "Vault path");
  EXPECT_EQ(control<QAbstractButton>("Button_TVSInstaller")->text(), "...");

  // In every mode, what takes the focus has a name, and no two the same.
  for (int item = 0; item <= kLastModeItem; ++item) {
    selectItem(item);
    std::set<std::string> names;
    for (QWidget* widget : window().findChildren<QWidget*>()) {
      // A combo box's edit is part of the combo box.
      if (!widget->isVisible() || widget->focusPolicy() == Qt::NoFocus ||
          qobject_cast<QComboBox*>(widget->parentWidget()) || qobject_cast<QScrollBar*>(widget)) {
        continue;
      }
      const std::string name = AccessibleName(widget);
      EXPECT_FALSE(name.empty()) << widget->objectName().toStdString() << " in mode item " << item;
      EXPECT_TRUE(names.insert(name).second) << name << " twice in mode item " << item
                                             << ", once for " << widget->objectName().toStdString();
    }
  }
}

}  // namespace
}  // namespace movrano::testing
