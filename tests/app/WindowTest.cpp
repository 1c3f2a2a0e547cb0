// The main window offscreen: its controls, what each mode shows, the
// settings it starts from and leaves behind, and its pickers.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/InstalledVaults.h"
#include "app/MigrationModes.h"
#include "app/Pickers.h"
#include "app/Settings.h"
#include "app/WindowHarness.h"
#include "app/uCrypt.h"
#include "platform/IniFile.h"
#include "platform/Version.h"

namespace movrano::testing {
namespace {

using enum TMigrationMode;

// Finds the label captioning an edit through its buddy; the first match in child order wins, and
// nullptr means the edit has no caption.
QLabel* CaptionOf(QWidget& window, QWidget* edit) {
  for (QLabel* label : window.findChildren<QLabel*>()) {
    if (label->buddy() == edit) return label;
  }
  return nullptr;
}

TEST_F(WindowTest, ControlsCarryTheirNamesAndCaptions) {
  open();
  EXPECT_EQ(window().windowTitle(), "Movrano");
  const std::pair<const char*, const char*> buttons[] = {{"btnCopyLog", "Copy log"},
                                                         {"btnSaveLog", "Save log..."},
                                                         {"btnImport", "Run"},
                                                         {"Button1", "Close"},
                                                         {"Button_BackupFileName", "..."},
                                                         {"Button_TVSInstaller", "..."},
                                                         {"Check_Offline", "Offline mode"}};
  // As shown: an access key's mark is not part of the caption.
  for (const auto& [name, caption] : buttons) {
    EXPECT_EQ(control<QAbstractButton>(name)->text().remove('&'), caption) << name;
  }
  const std::pair<const char*, const char*> groups[] = {
      {"rgMigrationMode", "Migration mode"},
      {"GroupBox1", "Migration mode description"},
      {"GroupBox_DestinationOra", "Target - Tavrin Vault Oracle based parameters"}};
  for (const auto& [name, caption] : groups) {
    EXPECT_EQ(control<QGroupBox>(name)->title(), caption) << name;
  }
  const std::pair<const char*, const char*> edits[] = {
      {"edSourceVaultPath", "Vault path"},
      {"edSourceDatabaseFile", "Database file"},
      {"edSourceFileRepositoryPath", "File repository path"},
      {"LabeledEdit_BackupFileName", "Backup File Name"},
      {"edUserName", "TavrinLive user"},
      {"edUserPass", "TavrinLive password"},
      {"LabeledEdit_OraTNSName", "TNS Name Alias"},
      {"LabeledEdit_OraScheme", "Schema"},
      {"LabeledEdit_OraUser", "User"},
      {"LabeledEdit_OraPassword", "Password"},
      {"LabeledEdit_TVSInstaller", "Tavrin Vault Installer"}};
  // These edits carry their captions on separate buddy labels.
  for (const auto& [name, caption] : edits) {
    QLabel* label = CaptionOf(window(), control<QLineEdit>(name));
    ASSERT_NE(label, nullptr) << name;
    EXPECT_EQ(label->text(), caption) << name;
  }
  EXPECT_EQ(control<QLabel>("Label1")->text(), "Vault path");
  EXPECT_EQ(control<QLabel>("Label1")->buddy(), control<QWidget>("edDestVaultPath"));
  // Both password edits hide what is typed.
  for (const char* name : {"edUserPass", "LabeledEdit_OraPassword"}) {
    EXPECT_EQ(control<QLineEdit>(name)->echoMode(), QLineEdit::Password) << name;
  }
  // One radio button per mode item, numbered from 0 through kLastModeItem inclusive, with the
  // texts of kMigrationModeItems in the same order.
  for (int i = 0; i <= kLastModeItem; ++i) {
    auto* item = control<QRadioButton>(QString("rgMigrationModeItem%1").arg(i).toUtf8());
    EXPECT_EQ(item->text(), kMigrationModeItems[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(control<QCheckBox>("Check_Offline")->toolTip(), "Skip supply chain");
  // These are only looked up by name; their content is not checked here.
  for (const char* name :
       {"Header", "OutpostPanel", "pnlSourceVault", "Panel_Target", "pnlDestVault", "mmLog",
        "FooterPanel", "lblMigrationModeSescription", "Label_Version"}) {
    control<QWidget>(name);
  }
}

TEST_F(WindowTest, AFirstStartShowsTheDefaultsAndTheProgramsVersion) {
  open();
  EXPECT_EQ(control<QLabel>("Label_Version")->text().toStdString(),
            "Version " + GetOwnVersionString());
  // With no settings file, item 0 is selected.
  EXPECT_TRUE(control<QRadioButton>("rgMigrationModeItem0")->isChecked());
  EXPECT_EQ(text("edUserName"), kDefaultUserName);
  EXPECT_EQ(text("edSourceVaultPath"), "");
  EXPECT_EQ(control<QLabel>("lblMigrationModeSescription")->text().toStdString(),
            MigrationModeDescription(mmOutpostToTVS));
  // No installations are set up in this test, so the version that otherwise follows the caption is
  // empty and only the trailing space remains.
  EXPECT_EQ(control<QGroupBox>("pnlDestVault")->title(), "Target - Tavrin Vault ");
  // The offline box is shown only for item 2, not for item 0.
  EXPECT_FALSE(control<QWidget>("Check_Offline")->isVisible());
  EXPECT_TRUE(control<QWidget>("btnImport")->isEnabled());
  EXPECT_TRUE(prompter_.errors.empty());
  // Opening alone writes no settings file; that waits for the close.
  EXPECT_FALSE(std::filesystem::exists(settingsFile()));
}

TEST_F(WindowTest, EachModeShowsItsGroups) {
  open();
  // Item 4 shows the Oracle group and the backup file and hides the target vault panel.
  selectItem(4);
  EXPECT_TRUE(control<QWidget>("GroupBox_DestinationOra")->isVisible());
  EXPECT_TRUE(control<QWidget>("LabeledEdit_BackupFileName")->isVisible());
  EXPECT_FALSE(control<QWidget>("pnlDestVault")->isVisible());
  // The source panel's height is set per mode: compare with item 2 below.
  EXPECT_EQ(control<QWidget>("pnlSourceVault")->height(), 199);

  // Item 3 hides the source panel and shows the target panel.
  selectItem(3);
  EXPECT_FALSE(control<QWidget>("pnlSourceVault")->isVisible());
  EXPECT_TRUE(control<QWidget>("pnlDestVault")->isVisible());
  EXPECT_FALSE(control<QWidget>("GroupBox_DestinationOra")->isVisible());

  selectItem(2);
  EXPECT_TRUE(control<QWidget>("Check_Offline")->isVisible());
  EXPECT_EQ(control<QWidget>("pnlSourceVault")->height(), 157);
  EXPECT_FALSE(control<QWidget>("LabeledEdit_BackupFileName")->isVisible());
  // Checking the box switches item 2 to the offline mode, with its own description.
  click("Check_Offline");
  EXPECT_EQ(control<QLabel>("lblMigrationModeSescription")->text().toStdString(),
            MigrationModeDescription(mmSVSToTVSOffline));
}

TEST_F(WindowTest, TheInstalledVaultsFillTheFoldersAndTheCaptions) {
  // The installations are set up before the window opens so it can find them.
  const InstalledVaults vaults(platform_);
  open();
  selectItem(2);
  EXPECT_EQ(text("edSourceVaultPath"), vaults.solo.folder);
  EXPECT_EQ(text("edSourceDatabaseFile"), vaults.solo.databaseFile);
  EXPECT_EQ(text("edSourceFileRepositoryPath"), vaults.solo.storage);
  EXPECT_EQ(text("edDestVaultPathEdit"), vaults.server.folder);
  // Both titles carry the version read from the installation found.
  EXPECT_EQ(control<QGroupBox>("pnlSourceVault")->title(), "Source - Solo Vault SVS-1.5");
  EXPECT_EQ(control<QGroupBox>("pnlDestVault")->title(), "Target - Tavrin Vault TVS-2.0");
}

TEST_F(WindowTest, StoredSettingsShowAtStartAndTheChangesAreWrittenAtClose) {
  IniFile ini(settingsFile());
  ini.writeString(kSettingsSection, "MigrationMode", "4");
  ini.writeString(kSettingsSection, "OraUser", "vault");
  // The password is stored encrypted and must show decrypted in its field.
  ini.writeString(kSettingsSection, "OraPassword", EncryptText("tiger", SettingsCryptKey));
  ini.writeString(kSettingsSection, "DestVaultPath", "/stored/dest/");
  open();
  // The stored mode is applied at start, with its groups shown.
  EXPECT_TRUE(control<QRadioButton>("rgMigrationModeItem4")->isChecked());
  EXPECT_TRUE(control<QWidget>("GroupBox_DestinationOra")->isVisible());
  EXPECT_EQ(text("LabeledEdit_OraUser"), "vault");
  EXPECT_EQ(text("LabeledEdit_OraPassword"), "tiger");
  EXPECT_EQ(text("edDestVaultPathEdit"), "/stored/dest/");

  type("edUserName", "engineer@tavrin.com");
  type("edUserPass", "correct horse");
  // Close writes the changed fields and keeps the unchanged ones.
  click("Button1");
  EXPECT_FALSE(isOpen());
  EXPECT_EQ(ini.readString(kSettingsSection, "IDSUserName", ""), "engineer@tavrin.com");
  // The typed password is stored encrypted under IDSPassword2.
  EXPECT_EQ(ini.readString(kSettingsSection, "IDSPassword2", ""),
            EncryptText("correct horse", SettingsCryptKey));
  EXPECT_EQ(ini.readString(kSettingsSection, "OraUser", ""), "vault");
}

TEST_F(WindowTest, ASettingsFileLargerThanTheBoundIsReportedOnceAndReplacedOnlyAtClose) {
  // The comment line pushes the file past kSettingsFileLimit, though the settings before it are
  // readable.
  const std::string bytes = "[Settings]\nIDSPassword=plain old\nMigrationMode=4\n; " +
                            std::string(kSettingsFileLimit, 'x') + "\n";
  programFolder_.write("Movrano.ini", bytes);
  open();
  ASSERT_EQ(prompter_.errors.size(), 1u);
  EXPECT_NE(prompter_.errors[0].find(settingsFile()), std::string::npos) << prompter_.errors[0];
  // Nothing of the oversized file is applied: the mode stays at item 0 and the password stays
  // empty.
  EXPECT_TRUE(control<QRadioButton>("rgMigrationModeItem0")->isChecked());
  EXPECT_EQ(text("edUserPass"), "");
  // The file is left byte for byte until the close.
  EXPECT_EQ(ReadFileBytes(settingsFile()), bytes);

  click("Button1");
  EXPECT_FALSE(isOpen());
  // The close replaces the file without reporting it again.
  EXPECT_EQ(prompter_.errors.size(), 1u);
  // The rewritten file holds only the current settings.
  EXPECT_LT(std::filesystem::file_size(settingsFile()), 4096u);
  EXPECT_EQ(IniFile(settingsFile()).readString(kSettingsSection, "IDSUserName", ""),
            kDefaultUserName);
}

TEST_F(WindowTest, AStoredSourceFolderThatCannotBeReadIsReportedAndTheWindowStillOpens) {
  const InstalledVaults vaults(platform_);
  IniFile(settingsFile())
      .writeString(kSettingsSection, "SourceVaultPath", vaults.unconfiguredFolder());
  open();
  ASSERT_EQ(prompter_.errors.size(), 1u);
  EXPECT_NE(prompter_.errors[0].find("Could not find OutpostVault configuration file"),
            std::string::npos);
  EXPECT_TRUE(isOpen());
  // The mode was never applied.
  EXPECT_EQ(control<QLabel>("lblMigrationModeSescription")->text(), "");
  EXPECT_EQ(control<QGroupBox>("pnlSourceVault")->title(), "Source");
  EXPECT_EQ(control<QGroupBox>("pnlDestVault")->title(), "Destination");
}

TEST_F(WindowTest, ASourceFolderThatCannotBeReadIsReportedAndTheWindowStaysUsable) {
  const InstalledVaults vaults(platform_);
  open();
  type("edSourceVaultPath", vaults.unconfiguredFolder());
  ASSERT_EQ(prompter_.errors.size(), 1u);
  // A folder that cannot be read clears the database file field.
  EXPECT_EQ(text("edSourceDatabaseFile"), "");
  type("edSourceVaultPath", vaults.outpost.folder);
  // A readable folder fills the field again, without a further error.
  EXPECT_EQ(text("edSourceDatabaseFile"), vaults.outpost.databaseFile);
  EXPECT_EQ(prompter_.errors.size(), 1u);
}

TEST_F(WindowTest, TheSourcePickerStartsAtTheFieldAndAPickedFolderRunsTheRule) {
  const InstalledVaults vaults(platform_);
  open();
  type("edSourceDatabaseFile", "kept.fdb");
  // The folder the field holds already: nothing changes.
  dialogs_.answer = vaults.outpost.folder.substr(0, vaults.outpost.folder.size() - 1);
  doubleClick("edSourceVaultPath");
  ASSERT_EQ(dialogs_.folderRequests.size(), 1u);
  // The folder dialog starts at the field's current value, with its caption.
  EXPECT_EQ(dialogs_.folderRequests[0],
            std::make_pair(vaults.outpost.folder, std::string("Select Directory")));
  EXPECT_EQ(text("edSourceDatabaseFile"), "kept.fdb");

  dialogs_.answer = vaults.unconfiguredFolder();
  doubleClick("edSourceVaultPath");
  // A picked folder that cannot be read is kept in the field, clears the database file and reports
  // one error.
  EXPECT_EQ(text("edSourceVaultPath"), vaults.unconfiguredFolder());
  EXPECT_EQ(text("edSourceDatabaseFile"), "");
  EXPECT_EQ(prompter_.errors.size(), 1u);

  // No answer is a cancel, which leaves the field as it was.
  dialogs_.answer.reset();
  doubleClick("edSourceVaultPath");
  EXPECT_EQ(text("edSourceVaultPath"), vaults.unconfiguredFolder());
}

TEST_F(WindowTest, TheDestinationPickerTakesTheVaultFolderOfAServerInstallation) {
  const InstalledVaults vaults(platform_);
  open();
  const std::string install = vaults.server.folder.substr(0, vaults.server.folder.size() - 7);
  // Picking the installation folder above the vault folder puts its /Vault subfolder in the field.
  dialogs_.answer = install;
  doubleClick("edDestVaultPathEdit");
  EXPECT_EQ(text("edDestVaultPathEdit"), install + "/Vault");
  // Picking the vault folder itself keeps it as picked.
  dialogs_.answer = vaults.server.folder;
  doubleClick("edDestVaultPathEdit");
  EXPECT_EQ(text("edDestVaultPathEdit"), vaults.server.folder);
}

TEST_F(WindowTest, TheFilePickersSetTheirOwnOptionsEachTime) {
  open();
  selectItem(4);
  type("LabeledEdit_BackupFileName", "/backup/old.zip");
  dialogs_.answer = "/backup/new.zip";
  // The backup picker opens from its button here and from a double click below, so both ways are
  // covered.
  click("Button_BackupFileName");
  dialogs_.answer = "/setup/TavrinVaultSetup.exe";
  doubleClick("LabeledEdit_TVSInstaller");
  // The last two requests are cancelled, so the fields keep the earlier answers.
  dialogs_.answer.reset();
  doubleClick("LabeledEdit_BackupFileName");
  click("Button_TVSInstaller");

  ASSERT_EQ(dialogs_.openRequests.size(), 4u);
  // Each request is built from that field's value at the moment it opens: the backup picker starts
  // at the typed old file, then at the answer it took.
  EXPECT_EQ(dialogs_.openRequests[0], BackupFileRequest("/backup/old.zip"));
  EXPECT_EQ(dialogs_.openRequests[1], InstallerFileRequest(""));
  EXPECT_EQ(dialogs_.openRequests[2], BackupFileRequest("/backup/new.zip"));
  EXPECT_EQ(dialogs_.openRequests[3], InstallerFileRequest("/setup/TavrinVaultSetup.exe"));
  EXPECT_EQ(text("LabeledEdit_BackupFileName"), "/backup/new.zip");
  EXPECT_EQ(text("LabeledEdit_TVSInstaller"), "/setup/TavrinVaultSetup.exe");
}

}  // namespace
}  // namespace movrano::testing
