// Run from the window, the log pane with copy and save, and closing before,
// during and after a run. The runs are real workers that fail early (no
// destination), so each ends with its error lines.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <optional>
#include <regex>

#include "app/LogText.h"
#include "app/MigrationModes.h"
#include "app/Pickers.h"
#include "app/Settings.h"
#include "app/WindowHarness.h"
#include "platform/IniFile.h"
#include "platform/Version.h"

namespace movrano::testing {
namespace {

using enum TMigrationMode;

// The exact warning the window shows when a close is asked for during a run; the close tests
// compare the prompter's recorded warnings with it word for word, so the window's wording and this
// text must change together.
constexpr const char* kQuitQuestion =
    "Do you want to quit? This will lead to the cancellation of migration process?";

// rfind from position 0 can only match at index 0, so this is true exactly when text begins with
// prefix; an empty prefix always gives true.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// A saved log: every line of the pane followed by CR LF.
std::string AsSaved(const std::vector<std::string>& lines) {
  // Unlike Copy log, the last line also gets its CR LF: lines "a" and "b" give "a\r\nb\r\n", and
  // no lines give an empty string.
  std::string saved;
  for (const auto& line : lines)
    saved += line + "\r\n";
  return saved;
}

// For each mode, one click of Run must ask exactly one question with that mode's text and then
// start nothing; the two Outpost modes share the same text.
TEST_F(WindowTest, EachModeAsksItsQuestionAndNoStartsNothing) {
  const std::pair<TMigrationMode, const char*> questions[] = {
      {mmOutpostToTVS,
       "This will import the data from Outpost Vault and Global Catalog to Target Vault.\r\n"
       "Do you want to proceed now?"},
      {mmOutpostToSVS,
       "This will import the data from Outpost Vault and Global Catalog to Target Vault.\r\n"
       "Do you want to proceed now?"},
      {mmSVSToTVS,
       "This will migrate the data from Solo Vault and Global Catalog to Tavrin Vault.\r\n"
       "Do you want to proceed now?"},
      {mmUpdateTVSCatalog,
       "This will import the supply chain information you are using from the Global Catalog, "
       "in your local Catalog.\r\nIt is necessary for TVS 1.2 and above to function "
       "correctly.\r\nDo you want to proceed now?"},
      {mmTVSFirebirdToTVSOracle,
       "This will migrate the data from Tavrin Vault Firebird based database to Tavrin Vault "
       "Oracle based database.\r\nDo you want to proceed now?"},
      {mmSVSToTVSOffline,
       "This will migrate the data from Solo Vault to Tavrin Vault.\r\nDo you want to proceed "
       "now?"},
  };
  // Every confirmation is answered no, so no click in the loop may start a worker.
  prompter_.onConfirm = [](const std::string&) { return false; };
  open();
  for (const auto& [mode, question] : questions) {
    selectItem(ModeItemIndex(mode));
    // The offline mode is item 2 plus the offline check box, so the box must be checked exactly
    // when the mode is mmSVSToTVSOffline; clicking only on a mismatch keeps the previous mode's
    // box state from carrying over.
    if ((mode == mmSVSToTVSOffline) != control<QAbstractButton>("Check_Offline")->isChecked()) {
      click("Check_Offline");
    }
    // Cleared for each mode, so the count of one proves that this click alone asked one question.
    prompter_.confirmations.clear();
    click("btnImport");
    ASSERT_EQ(prompter_.confirmations.size(), 1u) << MigrationModeName(mode);
    EXPECT_EQ(prompter_.confirmations[0], question) << MigrationModeName(mode);
    EXPECT_FALSE(running());
  }
  // Delivers any queued log lines, so an empty pane shows that no run wrote to it.
  QCoreApplication::processEvents();
  EXPECT_TRUE(paneLines().empty());
}

TEST_F(WindowTest, ARunShowsEveryLineWithItsTimeAndEnablesRunAgainAtItsEnd) {
  open();
  click("btnImport");
  // Run counts as busy from the moment the worker exists.
  EXPECT_TRUE(running());
  // Serves events until the worker has ended, so all of its lines have reached the pane.
  serveUntilIdle();
  // Every pane line starts with a clock time and ": "; paneTexts gives the same lines without that
  // prefix, as the exact matches below show.
  const std::regex timed(R"(\d\d:\d\d:\d\d: .*)");
  for (const auto& line : paneLines())
    EXPECT_TRUE(std::regex_match(line, timed)) << line;
  const auto texts = paneTexts();
  // Two opening lines, the worker's error and the closing abort line make at least four.
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[0], "Start migration");
  // The mode is logged by its enumerator name; mmOutpostToTVS is item 0, the mode of a first
  // start.
  EXPECT_EQ(texts[1], "Tool version " + GetOwnVersionString() + ", migration mode mmOutpostToTVS");
  EXPECT_TRUE(StartsWith(texts[texts.size() - 2], "ERROR - EMovrano ")) << texts[texts.size() - 2];
  EXPECT_EQ(texts.back(), "Import aborted");
  // Run is enabled again once the run has ended.
  EXPECT_TRUE(control<QWidget>("btnImport")->isEnabled());
}

TEST_F(WindowTest, ASecondRunsLinesFollowTheFirstRunsLines) {
  open();
  // Both runs fail in the same way, so each writes the same number of lines.
  runToEnd();
  const auto first = paneLines();
  runToEnd();
  const auto both = paneLines();
  // Twice the lines shows that the second run appended to the pane instead of replacing it.
  ASSERT_EQ(both.size(), 2 * first.size());
  // The first run's lines stay as they were, at the front.
  EXPECT_TRUE(std::equal(first.begin(), first.end(), both.begin()));
  // The second run's first line sits right after the first run's last.
  EXPECT_EQ(paneTexts()[first.size()], "Start migration");
}

// Earlier lines read back to the top, or left out of sight by a resize
// (maximized, then restored): a new run brings the end of the log into
// view and the pane follows the run's lines to its last.
TEST_F(WindowTest, ANewRunsLinesShowWhereverThePaneWasLeft) {
  open();
  auto* pane = control<QPlainTextEdit>("mmLog");
  // A cursor at the document's end yields the rectangle of the last line; it is shown only if that
  // rectangle lies inside the viewport.
  const auto lastLineShown = [pane] {
    QTextCursor end(pane->document());
    end.movePosition(QTextCursor::End);
    return pane->viewport()->rect().contains(pane->cursorRect(end));
  };
  // Two ways of leaving the pane away from its end before the run starts.
  const std::pair<const char*, std::function<void()>> leftHow[] = {
      {"read back to the top", [pane] { pane->verticalScrollBar()->setValue(0); }},
      {"maximized and restored",
       [this] {
         window().showMaximized();
         // Delivers the resize events before the window is restored, so both layouts really
         // happen.
         QApplication::sendPostedEvents();
         window().showNormal();
         QApplication::sendPostedEvents();
       }},
  };
  for (const auto& [how, leave] : leftHow) {
    // 300 lines are enough to make the pane scroll; with only a few, the last line would be in
    // view anyway and the check would prove nothing.
    for (int i = 0; i < 300; ++i)
      window().AddLogLine("an earlier run's line " + std::to_string(i));
    // Lays out the added lines before the pane is scrolled or resized.
    QApplication::sendPostedEvents();
    leave();
    runToEnd();
    EXPECT_EQ(paneTexts().back(), "Import aborted") << how;
    // However the pane was left, the run's last line must be visible.
    EXPECT_TRUE(lastLineShown()) << how;
  }
}

TEST_F(WindowTest, WithoutASelectedModeRunAsksNothingAndStartsNothing) {
  // -1 selects no mode item at start.
  IniFile(settingsFile()).writeString(kSettingsSection, "MigrationMode", "-1");
  open();
  click("btnImport");
  // Without a mode there is no question; an error is reported instead and no worker is created.
  EXPECT_TRUE(prompter_.confirmations.empty());
  EXPECT_EQ(prompter_.errors, std::vector<std::string>{"Select a migration mode first."});
  EXPECT_FALSE(running());
}

TEST_F(WindowTest, CopyLogPutsThePaneOnTheClipboardWithCrLfBetweenTheLines) {
  open();
  runToEnd();
  click("btnCopyLog");
  const auto lines = paneLines();
  std::string expected;
  for (size_t i = 0; i < lines.size(); ++i)
    expected += (i ? "\r\n" : "") + lines[i];
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected);
}

TEST_F(WindowTest, SaveLogReplacesTheChosenFileWithThePanesLines) {
  open();
  runToEnd();
  // The file starts with longer text, so any bytes of it left past the new content would make the
  // comparison below fail; the save must truncate.
  const auto file = programFolder_.write("chosen.txt", "an older log that is much longer");
  dialogs_.answer = file.string();
  click("btnSaveLog");
  ASSERT_EQ(dialogs_.saveRequests.size(), 1u);
  // The save dialog is asked with the default request, which offers MovranoLog.txt as the file
  // name.
  EXPECT_EQ(dialogs_.saveRequests[0], SaveLogRequest());
  EXPECT_EQ(dialogs_.saveRequests[0].fileName, "MovranoLog.txt");
  EXPECT_EQ(ReadFileBytes(file), AsSaved(paneLines()));
}

TEST_F(WindowTest, SaveLogCancelledWritesNothingAndAFailureIsReported) {
  open();
  runToEnd();
  const auto before = paneLines();
  // With no answer set the dialog is cancelled, and no file may appear under the name it offers.
  click("btnSaveLog");
  EXPECT_FALSE(std::filesystem::exists(programFolder_.path() / "MovranoLog.txt"));

  // The chosen path lies under a plain file rather than a folder, so the write must fail.
  dialogs_.answer = (programFolder_.write("plain-file", "") / "MovranoLog.txt").string();
  click("btnSaveLog");
  EXPECT_EQ(prompter_.errors.size(), 1u);
  // A failed save reports one error and leaves the pane as it was.
  EXPECT_EQ(paneLines(), before);
}

// A service's fault text is logged as it came, of any length: the pane
// shows its start and says how much of it was left out, and the window
// goes on answering (how fast: bench/LogPaneBench.cpp). Copy log and Save
// log give what is shown.
TEST_F(WindowTest, ALogLineOfAnyLengthShowsAtOnceWithItsStartAndWhatWasLeftOut) {
  open();
  // "Fault: x...x... [<n> characters left out]", read without a regex: one
  // over thousands of x recurses deeper than a sanitizer build's stack.
  const auto leftOut = [](const std::string& line) -> std::optional<size_t> {
    const std::string end = " characters left out]";
    // The marker's position is also the count of shown characters; below 8 there would be no x
    // after the 7-character prefix.
    const size_t mark = line.rfind("... [");
    if (mark == std::string::npos || !line.ends_with(end) || mark < 8 ||
        !StartsWith(line, "Fault: ") || line.find_first_not_of('x', 7) != mark) {
      return std::nullopt;
    }
    // The digits lie between the 5-character "... [" and the fixed ending: "Fault: xxx... [5
    // characters left out]" has its marker at 10 and count "5", giving 15, the length of "Fault: "
    // plus eight x.
    const std::string count = line.substr(mark + 5, line.size() - end.size() - mark - 5);
    if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    return mark + std::stoul(count);
  };
  // Lines of 1 MiB and 10 MiB of x.
  for (const size_t length : {size_t{1} << 20, size_t{10} << 20}) {
    const std::string fault = "Fault: " + std::string(length, 'x');
    window().AddLogLine(fault);
    QCoreApplication::processEvents();
    // A resize after the long line makes the pane lay it out again.
    window().resize(window().width() - 40, window().height());
    window().AddLogLine("next line");
    QCoreApplication::processEvents();

    const auto texts = paneTexts();
    ASSERT_GE(texts.size(), 2u);
    const std::optional<size_t> shownAndLeftOut = leftOut(texts[texts.size() - 2]);
    ASSERT_TRUE(shownAndLeftOut) << texts[texts.size() - 2].substr(0, 80);
    // Shown plus left out must equal the whole fault, so the count of left-out characters is
    // exact.
    EXPECT_EQ(*shownAndLeftOut, fault.size());
    // The line after the long one is logged whole.
    EXPECT_EQ(texts.back(), "next line");
  }

  click("btnCopyLog");
  // Copy log gives the pane's text as shown, cut lines included.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            ClipboardText(control<QPlainTextEdit>("mmLog")->toPlainText().toStdString()));
  const auto file = programFolder_.path() / "MovranoLog.txt";
  dialogs_.answer = file.string();
  click("btnSaveLog");
  EXPECT_EQ(ReadFileBytes(file), AsSaved(paneLines()));
}

// The pane is edited as text, but Tab and Shift+Tab move on as from every
// other control, so the buttons below it are reachable forwards.
TEST_F(WindowTest, TabAndShiftTabLeaveTheLogPaneWhichStaysEditable) {
  open();
  window().AddLogLine("Start migration");
  auto* pane = control<QPlainTextEdit>("mmLog");
  const std::string before = pane->toPlainText().toStdString();
  // Activates the window so that key clicks move focus and focusWidget reports it.
  QApplication::setActiveWindow(&window());
  const auto focused = [] {
    QWidget* widget = QApplication::focusWidget();
    return widget ? widget->objectName().toStdString() : std::string("(none)");
  };

  pane->setFocus();
  QTest::keyClick(pane, Qt::Key_Tab);
  // Tab from the pane moves focus on instead of inserting a tab character.
  EXPECT_EQ(focused(), "btnCopyLog");
  // The tab order after the pane runs Copy log, Save log, Run, then Close.
  for (const char* next : {"btnSaveLog", "btnImport", "Button1"}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focused(), next);
  }
  pane->setFocus();
  QTest::keyClick(pane, Qt::Key_Tab, Qt::ShiftModifier);
  // Shift+Tab leaves the pane too; only leaving is checked, not where focus lands.
  EXPECT_NE(focused(), "mmLog");
  // Neither key changed the pane's text.
  EXPECT_EQ(pane->toPlainText().toStdString(), before);

  pane->setFocus();
  pane->moveCursor(QTextCursor::End);
  QTest::keyClicks(pane, " noted");
  // Typed keys still edit the pane.
  EXPECT_EQ(pane->toPlainText().toStdString(), before + " noted");
}

TEST_F(WindowTest, ClosingWhileIdleClosesAndWritesTheSettings) {
  open();
  // Idle, close succeeds at once without a warning.
  EXPECT_TRUE(window().close());
  EXPECT_TRUE(prompter_.warnings.empty());
  // Closing writes the settings; the untouched user name is stored as its default.
  EXPECT_EQ(IniFile(settingsFile()).readString(kSettingsSection, "IDSUserName", ""),
            kDefaultUserName);
}

TEST_F(WindowTest, ClosingDuringARunAndAnsweringNoLetsTheRunGoOnAndAsksAgain) {
  open();
  click("btnImport");
  // Each refused close asks again, as the two recorded warnings show.
  EXPECT_FALSE(window().close());
  EXPECT_FALSE(window().close());
  EXPECT_EQ(prompter_.warnings, (std::vector<std::string>{kQuitQuestion, kQuitQuestion}));
  serveUntilIdle();
  // Answering no left the run to finish on its own and the window open.
  EXPECT_TRUE(isOpen());
  EXPECT_EQ(paneTexts().back(), "Import aborted");
  // A refused close writes no settings.
  EXPECT_FALSE(std::filesystem::exists(settingsFile()));
}

TEST_F(WindowTest, ClosingDuringARunAndAnsweringYesCancelsItAndClosesAtItsEnd) {
  prompter_.onWarn = [](const std::string&) { return true; };
  open();
  click("btnImport");
  // A yes refuses this close too, but marks a close to happen when the run ends.
  EXPECT_FALSE(window().close());
  // A close is pending: further requests are refused without a question.
  EXPECT_FALSE(window().close());
  EXPECT_EQ(prompter_.warnings.size(), 1u);
  EXPECT_TRUE(isOpen());

  // The pending close happens once the cancelled run is idle.
  ServeEventsUntil([this] { return !isOpen(); }, "the window to close when the run is idle");
  const auto texts = paneTexts();
  EXPECT_EQ(texts.front(), "Start migration");
  // A cancelled run ends with the abort error instead of the usual closing line.
  EXPECT_EQ(texts.back(), "ERROR - EMovrano Abort");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Import aborted"), 0);
  // The deferred close wrote the settings.
  EXPECT_TRUE(std::filesystem::exists(settingsFile()));
}

TEST_F(WindowTest, ARunThatEndsWhileTheQuestionIsOpenLetsTheWindowClose) {
  // While the question is open, the prompter serves events until the run has ended and then
  // answers yes.
  prompter_.onWarn = [this](const std::string&) {
    serveUntilIdle();
    return true;
  };
  open();
  click("btnImport");
  // The run is over by the time of the answer, so this close succeeds at once.
  EXPECT_TRUE(window().close());
  EXPECT_EQ(paneTexts().back(), "Import aborted");
}

TEST_F(WindowTest, ACloseAtTheRunsEndThatCannotWriteTheSettingsKeepsTheWindowForTheNextRun) {
  prompter_.onWarn = [](const std::string&) { return true; };
  open();
  programFolder_.mkdir("Movrano.ini");  // a folder: the settings file cannot be written
  click("btnImport");
  // Refused for now; a close is pending for the run's end.
  EXPECT_FALSE(window().close());
  // At the run's end the pending close tries to write the settings, fails, reports it and keeps
  // the window.
  serveUntilIdle();
  EXPECT_TRUE(isOpen());
  ASSERT_EQ(prompter_.errors.size(), 1u) << ::testing::PrintToString(prompter_.errors);
  EXPECT_EQ(prompter_.errors[0], "Unable to write to " + settingsFile());

  // The failed close is not carried into the next run.
  runToEnd();
  EXPECT_TRUE(isOpen());
  EXPECT_EQ(paneTexts().back(), "Import aborted");
  // The second run's end makes no further close attempt, so no second error appears.
  EXPECT_EQ(prompter_.errors.size(), 1u);
}

}  // namespace
}  // namespace movrano::testing
