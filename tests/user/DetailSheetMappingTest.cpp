// What the task sheet prints is what the task editor's form shows: the
// lookup frames' shown texts, and for a client no longer listed its name
// over the list's first item, flagged as an overlay; the form's captions.
#include <gtest/gtest.h>

#include <QLabel>

#include "gui/memo/MemoTextEdit.h"
#include "tests/user/MainWindowFixture.h"
#include "user/forms/FormDetail.h"
#include "user/printing/DetailSheet.h"

namespace kemu::testing {
namespace {

class DetailSheetMapping : public MainWindow {
protected:
  std::string Value(const std::string& Sql) {
    qxl::TQXLQuery Q;
    Q.SetDatabaseName("Db");
    Q.SetSQL({Sql});
    Q.Open();
    return Q.Fields(0).AsString();
  }
  void Exec(const std::string& Sql) {
    qxl::TQXLQuery Q;
    Q.SetDatabaseName("Db");
    Q.SetSQL({Sql});
    Q.ExecSQL();
  }
};

TEST_F(DetailSheetMapping, TheSheetPrintsTheFramesShownTextsAndTheClientsOverlay) {
  // A task whose client is listed past the first item, and another.
  const std::string Listed = Value("SELECT MIN(Id) FROM TaskList WHERE Client_Id > 1");
  const std::string Retired = Value("SELECT MAX(Id) FROM TaskList WHERE Id <> " + Listed);
  ASSERT_NE(Listed, Retired);
  Exec("INSERT INTO Clients(Client, Extension) VALUES('Retired Ltd', 0)");
  Exec("UPDATE TaskList SET Client_Id = " + Value("SELECT Id FROM Clients WHERE Client = 'Retired Ltd'") +
       " WHERE Id = " + Retired);
  auto Named = [&](const std::string& Table, const std::string& Column, const std::string& Key,
                   const std::string& Task) {
    return Value("SELECT " + Column + " FROM " + Table + " WHERE Id = (SELECT " + Key +
                 " FROM TaskList WHERE Id = " + Task + ")");
  };
  TfrmDetail& Form = Main->Detail();
  for (const std::string& Task : {Listed, Retired}) {
    SCOPED_TRACE(Task);
    ASSERT_TRUE(Form.Logic().DataLoad(std::stoi(Task)));
    const gui::TTaskSheetData D = DetailSheetData(Form.Logic(), Form.Shown(), gui::TSheetLayout{}, Form.LabelTexts());
    const bool Overlay = Task == Retired;
    EXPECT_EQ(D.Client.Text.toStdString(), Named("Clients", "Client", "Client_Id", Task));
    EXPECT_EQ(D.ClientOverlay, Overlay);
    if (Overlay)
      EXPECT_EQ(D.ClientIndex, 0);
    else
      EXPECT_GT(D.ClientIndex, 0);
    EXPECT_EQ(D.Priority.Text.toStdString(), Named("Priorities", "Priority", "Priority_Id", Task));
    EXPECT_EQ(D.Responsible.Text.toStdString(), Named("Users", "Name", "Responsible_Id", Task));
    EXPECT_EQ(D.State.Text.toStdString(), Named("States", "State", "State_Id", Task));
    EXPECT_EQ(D.Category.Text.toStdString(), Named("Categories", "Category", "Category_Id", Task));
    EXPECT_EQ(D.Client.Caption, Form.Label("lblClient")->text());
    EXPECT_EQ(D.Id.Text.toStdString(), Task);
    EXPECT_EQ(D.Description, Form.Editor().Editor()->document());
  }
}

}  // namespace
}  // namespace kemu::testing
