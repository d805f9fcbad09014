// The login, password, options and about boxes over a fresh task database:
// the password rules (no password, a wrong one, a lower-case stored key), a
// remembered login entry beyond the list, the password change, and OK and
// Cancel of the options.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Common/PasswordKeys.h"
#include "gui/ScriptedPrompts.h"
#include "gui/settings/MemorySettingsStore.h"
#include "tests/Common/TaskDatabaseUser.h"
#include "user/forms/ComboBoxFrame.h"
#include "user/forms/FormAbout.h"
#include "user/forms/FormLogin.h"
#include "user/forms/FormOptions.h"
#include "user/forms/FormPwd.h"
#include "user/logic/LoginLogic.h"
#include "user/logic/PwdLogic.h"
#include "user/logic/UserFailure.h"
#include "user/settings/RegIo.h"
#include "user/settings/UserSetting.h"

using namespace kemu;

namespace {

// Each char goes through unsigned char, because std::tolower on a negative char value is
// undefined.
std::string Lower(std::string Text) {
  for (char& c : Text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return Text;
}

// Each test gets a fresh task database with three users added to it. Both settings stores live in
// memory, the prompts are recorded rather than shown, and any exception the forms route to the
// guard lands in Errors, which the tests expect empty at the end.
class Boxes : public ::testing::Test {
protected:
  Boxes() {
    const std::string key = PasswordToPwdKey("secret");
    Db.Exec("INSERT INTO Users(Name, Extension, PwdKey) VALUES('anna', 2, '" + key + "')");
    // bert's key is stored lower-cased, which PasswordRules expects Check to refuse even for the
    // right password.
    Db.Exec("INSERT INTO Users(Name, Extension, PwdKey) VALUES('bert', 2, '" + Lower(key) + "')");
    // carl gets Extension 1 and no key; the no-user test shows that rows with Extension 1 are left
    // out of the login list.
    Db.Exec("INSERT INTO Users(Name, Extension) VALUES('carl', 1)");
  }
  // Name goes into the SQL unescaped, so it must hold no quote; std::stoi throws if the value read
  // is not a number.
  std::int32_t IdOf(const std::string& Name) {
    return std::stoi(Db.Value("SELECT Id FROM Users WHERE Name = '" + Name + "'"));
  }

  TTaskDatabaseUser Db{TTaskDatabaseKind::Fresh};
  TRegIo RegIo{std::make_unique<gui::TMemorySettingsStore>(), std::make_unique<gui::TMemorySettingsStore>()};
  gui::TScriptedPrompts Prompts;
  std::vector<std::string> Errors;
  // Messages are collected rather than rethrown, so a failing form does not end the test before
  // its checks.
  gui::TExceptionGuard Guard{[this](std::exception_ptr E) { Errors.push_back(gui::ExceptionMessage(E)); }};
};

TEST_F(Boxes, PasswordRules) {
  struct TCase {
    const char* User;
    const char* Password;
    TLoginCheck Result;
  };
  // demo passes only with an empty password, anna only with the exact case of hers, and bert
  // never, since his stored key no longer matches.
  const std::vector<TCase> cases = {
      {"demo", "", TLoginCheck::Accepted},        {"demo", "x", TLoginCheck::InvalidPassword},
      {"anna", "secret", TLoginCheck::Accepted},  {"anna", "Secret", TLoginCheck::InvalidPassword},
      {"anna", "", TLoginCheck::InvalidPassword}, {"bert", "secret", TLoginCheck::InvalidPassword},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.User) + "/" + c.Password);
    EXPECT_EQ(TLoginLogic::Check(TLoginLogic::ReadUser(IdOf(c.User)), c.Password), c.Result);
  }
  // ReadUser for an id with no row goes straight to Check, which answers NoUser.
  EXPECT_EQ(TLoginLogic::Check(TLoginLogic::ReadUser(999), ""), TLoginCheck::NoUser);
  // UserSql gives the query as three lines, with the id placed in the WHERE clause.
  EXPECT_EQ(TLoginLogic::UserSql(7),
            (std::vector<std::string>{"SELECT PwdKey, Permission, Setting_Id", "FROM Users", "WHERE Id = 7"}));
  const std::optional<TLoginUser> demo = TLoginLogic::ReadUser(IdOf("demo"));
  ASSERT_TRUE(demo);
  EXPECT_EQ(demo->SettingId, std::stoi(Db.Value("SELECT Setting_Id FROM Users WHERE Name = 'demo'")));
  // A user inserted without Setting_Id reads back -1; the arrow relies on carl's row being found.
  EXPECT_EQ(TLoginLogic::ReadUser(IdOf("carl"))->SettingId, -1);
}

TEST_F(Boxes, LoginListsTheUsersWhoMayLogOnAndRetriesAWrongPassword) {
  // Index 0 selects the first entry, anna, so the typed passwords are checked against her key.
  RegIo.SetLoginNameIdx(0);
  TfrmLogin login(RegIo, Prompts, Guard);
  EXPECT_EQ(login.windowTitle(), "Login");
  ASSERT_EQ(login.fmCboResponsible()->Count(), 3);  // anna, bert, demo: not carl, not row 0
  EXPECT_EQ(login.fmCboResponsible()->ItemText(), "anna");
  EXPECT_EQ(login.tbPwd()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(login.lblNoUser()->isHidden());
  login.tbPwd()->setText("wrong");
  login.btOk()->click();
  // The log holds type and text, so one comparison checks both the message and that only one
  // prompt appeared.
  EXPECT_EQ(Prompts.Log, (std::vector<std::string>{"error Invalid password!"}));
  EXPECT_TRUE(login.tbPwd()->text().isEmpty());
  EXPECT_NE(login.result(), QDialog::Accepted);
  login.tbPwd()->setText("secret");
  login.btOk()->click();
  EXPECT_EQ(login.result(), QDialog::Accepted);
  EXPECT_EQ(login.UserId(), IdOf("anna"));
  EXPECT_EQ(login.UserName(), "anna");
  // After the accepted login the remembered index is still 0.
  EXPECT_EQ(RegIo.LoginNameIdx(), 0);
  EXPECT_TRUE(Errors.empty());
}

// A file in which no user may log on (a repair lost every Users row that
// could): the box says so beside its empty list, and its Ok says it again
// rather than doing nothing.
TEST_F(Boxes, LoginWithNoUserWhoMayLogOnSaysSoInTheBoxAndAtOk) {
  // With every row at Extension 1, nobody is left to list.
  Db.Exec("UPDATE Users SET Extension = 1");
  RegIo.SetLoginNameIdx(0);
  TfrmLogin login(RegIo, Prompts, Guard);
  // isVisible can only become true once the box is shown; the other tests check isHidden alone.
  login.show();
  EXPECT_EQ(login.fmCboResponsible()->Count(), 0);
  ASSERT_NE(login.lblNoUser(), nullptr);
  EXPECT_TRUE(login.lblNoUser()->isVisible());
  EXPECT_EQ(login.lblNoUser()->text().toStdString(), NoUserCanLogOnText);
  login.btOk()->click();
  EXPECT_EQ(Prompts.Log, (std::vector<std::string>{std::string("error ") + NoUserCanLogOnText}));
  EXPECT_NE(login.result(), QDialog::Accepted);
  EXPECT_TRUE(Errors.empty());
}

TEST_F(Boxes, LoginWithoutPasswordAndARememberedIndexBeyondTheList) {
  // Index 2 is the third entry, demo, who has no password, so OK with an empty field is accepted.
  RegIo.SetLoginNameIdx(2);
  {
    TfrmLogin login(RegIo, Prompts, Guard);
    login.btOk()->click();
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_EQ(login.UserName(), "demo");
    // demo has a settings row, so SettingId is not the -1 of a user without one.
    EXPECT_NE(login.SettingId(), -1);
  }
  // 9 lies past the three entries: nothing is selected, OK neither accepts nor prompts, and the
  // remembered index drops to -1.
  RegIo.SetLoginNameIdx(9);
  TfrmLogin login(RegIo, Prompts, Guard);
  EXPECT_EQ(login.fmCboResponsible()->ComboBox()->currentIndex(), -1);
  login.btOk()->click();
  EXPECT_NE(login.result(), QDialog::Accepted);
  EXPECT_EQ(RegIo.LoginNameIdx(), -1);
  EXPECT_EQ(login.UserId(), -1);
  EXPECT_EQ(login.SettingId(), -1);
  EXPECT_TRUE(Prompts.Log.empty());
  EXPECT_TRUE(Errors.empty());
}

TEST_F(Boxes, PasswordChange) {
  const std::int32_t anna = IdOf("anna");
  const std::string before = Db.Value("SELECT PwdKey FROM Users WHERE Name = 'anna'");
  TfrmPwd box(Prompts, Guard);
  box.SetUserId(anna);
  EXPECT_EQ(box.windowTitle(), "Change Password");
  // The two entries differ only in case, so the match is case-sensitive; a mismatch clears both
  // fields and keeps the stored key.
  box.tbPwdNew()->setText("Neu");
  box.tbPwdConfirmation()->setText("neu");
  box.btOk()->click();
  EXPECT_EQ(Prompts.Log,
            (std::vector<std::string>{
                "error The password you typed do not match!\r\nPlease retype the new password in both boxes."}));
  EXPECT_TRUE(box.tbPwdNew()->text().isEmpty() && box.tbPwdConfirmation()->text().isEmpty());
  EXPECT_EQ(Db.Value("SELECT PwdKey FROM Users WHERE Name = 'anna'"), before);
  EXPECT_NE(box.result(), QDialog::Accepted);
  box.tbPwdNew()->setText("Neu");
  box.tbPwdConfirmation()->setText("Neu");
  box.btOk()->click();
  EXPECT_EQ(box.result(), QDialog::Accepted);
  // The new key is exactly PasswordToPwdKey of the typed text.
  EXPECT_EQ(Db.Value("SELECT PwdKey FROM Users WHERE Name = 'anna'"), PasswordToPwdKey("Neu"));
  // A password the code page cannot hold is refused, named; the stored one stays.
  box.tbPwdNew()->setText(QString::fromUtf8("\xCF\x80\xCE\xBB\xCE\xBA"));
  box.tbPwdConfirmation()->setText(QString::fromUtf8("\xCF\x80\xCE\xBB\xCE\xBA"));
  box.btOk()->click();
  // The message lists the refused password's characters, separated by spaces, as passed to
  // PasswordUnstorableText here.
  EXPECT_EQ(Prompts.Log.back(), "error " + PasswordUnstorableText("\xCF\x80 \xCE\xBB \xCE\xBA"));
  EXPECT_EQ(Db.Value("SELECT PwdKey FROM Users WHERE Name = 'anna'"), PasswordToPwdKey("Neu"));
  // TPwdLogic::Store refuses such text on its own, without the box, by throwing EUserFailure.
  EXPECT_THROW(TPwdLogic::Store(anna, "\xCF\x80"), EUserFailure);
  // Both empty: the password is removed.
  TfrmPwd remove(Prompts, Guard);
  remove.SetUserId(anna);
  remove.btOk()->click();
  EXPECT_EQ(remove.result(), QDialog::Accepted);
  // After both fields were left empty, anna is accepted with an empty password.
  EXPECT_EQ(TLoginLogic::Check(TLoginLogic::ReadUser(anna), ""), TLoginCheck::Accepted);
  EXPECT_TRUE(Errors.empty());
}

// The callback records each set of values OK hands on, so the test can count the saves.
TEST_F(Boxes, OptionsOkSavesAgainAndCancelChangesNothing) {
  TOptionsValues values;
  values.ReloadOnActivate = true;
  values.LastSavedClient = true;
  // Each default is the id of a row with Extension above 0, taking the highest Extension first.
  values.CategoryItemId = std::stoi(Db.Value("SELECT Id FROM Categories WHERE Extension > 0 ORDER BY Extension DESC"));
  values.PriorityItemId = std::stoi(Db.Value("SELECT Id FROM Priorities WHERE Extension > 0 ORDER BY Extension DESC"));
  values.ResponsibleItemId = IdOf("carl");
  values.StateItemId = std::stoi(Db.Value("SELECT Id FROM States WHERE Extension > 0 ORDER BY Extension DESC"));
  std::vector<TOptionsValues> saved;
  {
    TfrmOptions box(
        values, [&](const TOptionsValues& V) { saved.push_back(V); }, Prompts, Guard);
    EXPECT_EQ(box.windowTitle(), "Options");
    // reject() closes the box without calling the callback.
    box.reject();
  }
  EXPECT_TRUE(saved.empty());
  {
    TfrmOptions box(
        values, [&](const TOptionsValues& V) { saved.push_back(V); }, Prompts, Guard);
    // Changing a label alone changes no setting, yet OK still saves once, with values equal to
    // those given.
    box.lblClient()->setText("Kunde:");
    box.btOk()->click();
    EXPECT_EQ(box.result(), QDialog::Accepted);
  }
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], values);
  {
    TfrmOptions box(
        values, [&](const TOptionsValues& V) { saved.push_back(V); }, Prompts, Guard);
    // The AutoSave toggle appears in the second set of saved values.
    box.cbAutoSave()->setChecked(true);
    box.btOk()->click();
  }
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_TRUE(saved[1].AutoSave);
  EXPECT_TRUE(Errors.empty());
}

TEST_F(Boxes, OptionsKeepTheStoredDefaultOfAListThatWasNotRead) {
  TOptionsValues values;
  values.CategoryItemId = std::stoi(Db.Value("SELECT Id FROM Categories WHERE Extension > 0 ORDER BY Extension DESC"));
  values.PriorityItemId = std::stoi(Db.Value("SELECT Id FROM Priorities WHERE Extension > 0 ORDER BY Extension DESC"));
  // The priorities cannot be read, as when another program keeps them.
  Db.Exec("DROP TABLE Priorities");
  std::vector<TOptionsValues> saved;
  {
    TfrmOptions box(
        values, [&](const TOptionsValues& V) { saved.push_back(V); }, Prompts, Guard);
    // The priority frame holds no items once its table is gone.
    EXPECT_EQ(box.Frame(1)->Count(), 0);
    box.btOk()->click();
  }
  ASSERT_EQ(saved.size(), 1u);
  // The unread list keeps its given id, and the category list that was read keeps its id too.
  EXPECT_EQ(saved[0].PriorityItemId, values.PriorityItemId);
  EXPECT_EQ(saved[0].CategoryItemId, values.CategoryItemId);
  // A missing table is no cause the person can act on: the box names the list only.
  EXPECT_EQ(Prompts.Log,
            std::vector<std::string>{"warning The priority list was not read: its stored default is kept."});
}

// Two unreadable lists give a single warning naming both, raised while the box is built.
TEST_F(Boxes, OptionsSayTheListsThatWereNotReadInOneBox) {
  TOptionsValues values;
  values.StateItemId = std::stoi(Db.Value("SELECT Id FROM States WHERE Extension > 0 ORDER BY Extension DESC"));
  Db.Exec("DROP TABLE Priorities");
  Db.Exec("DROP TABLE States");
  std::vector<TOptionsValues> saved;
  {
    TfrmOptions box(
        values, [&](const TOptionsValues& V) { saved.push_back(V); }, Prompts, Guard);
    EXPECT_EQ(Prompts.Log, std::vector<std::string>{"warning The priority and state lists were not read: their "
                                                    "stored defaults are kept."});
    box.cbAutoSave()->setChecked(true);
    box.btOk()->click();
  }
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_TRUE(saved[0].AutoSave);
  EXPECT_EQ(saved[0].StateItemId, values.StateItemId);
  EXPECT_EQ(saved[0].PriorityItemId, values.PriorityItemId);
  // OK adds no second prompt; the warning is not repeated.
  EXPECT_EQ(Prompts.Log.size(), 1u);
  EXPECT_TRUE(Errors.empty());
}

// An options box over the TUserSetting singleton writes the settings memo on OK, even when nothing
// in the box changed.
TEST_F(Boxes, OptionsOverTheUserSettingsSaveTheRecordAgainOnAnUnchangedOk) {
  const std::int32_t demo = IdOf("demo");
  const std::string settingId = Db.Value("SELECT Setting_Id FROM Users WHERE Name = 'demo'");
  TUserSetting& setting = TUserSetting::Instance();
  // Load takes the user id and the Memos row that holds the record; the singleton keeps them until
  // InstanceRelease.
  setting.Load(demo, std::stoi(settingId));
  // The fresh user's row holds no record yet; OK writes one, and writes it
  // again over a cleared row though nothing changed in the box.
  {
    TfrmOptions box(setting, Prompts, Guard);
    box.btOk()->click();
  }
  // The default ids (-1) found no item: the frames stood on their first items.
  const TOptionsValues before = OptionsFromSetting(setting);
  EXPECT_NE(before.CategoryItemId, -1);
  const std::string stored = Db.MemoText(std::stoi(settingId));
  ASSERT_FALSE(stored.empty());
  // With the memo cleared, the next unchanged OK must write the same text back.
  Db.Exec("UPDATE Memos SET Text = NULL WHERE Id = " + settingId);
  {
    TfrmOptions box(setting, Prompts, Guard);
    box.btOk()->click();
  }
  EXPECT_EQ(Db.MemoText(std::stoi(settingId)), stored);
  EXPECT_EQ(OptionsFromSetting(setting), before);
  {
    TfrmOptions box(setting, Prompts, Guard);
    box.cbAutoSave()->setChecked(!before.AutoSave);
    // Toggling AutoSave and then rejecting leaves the singleton's values as they were.
    box.reject();
  }
  EXPECT_EQ(OptionsFromSetting(setting), before);
  TUserSetting::InstanceRelease();
  EXPECT_TRUE(Errors.empty());
}

// A plain TEST without the fixture, since the about box reads no database.
TEST(AboutBox, ShowsTheProductTextsAndOneButton) {
  TfrmAbout about;
  EXPECT_EQ(about.windowTitle(), "About");
  const QList<QPushButton*> buttons = about.findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons.front()->text(), "Ok");
  QStringList texts;
  // Every label's text is gathered, so the check does not depend on which label shows which text.
  for (const QLabel* label : about.findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("KEMU"));
  EXPECT_TRUE(texts.contains("Tessik Works"));
  buttons.front()->click();
  EXPECT_EQ(about.result(), QDialog::Accepted);
}

}  // namespace
