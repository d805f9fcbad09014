#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "engine/core/schema/QXLFieldDef.h"
#include "engine/core/schema/QXLIndexDef.h"
#include "engine/core/values/QXLNameSet.h"
#include "engine/core/values/QXLInvalidCast.h"
#include "engine/core/containers/QXLListError.h"
#include "tests/engine/core/QXLSchemaTestSupport.h"

using namespace qxl;

namespace {

void Name(TQXLIndexDefs& defs, std::initializer_list<const char*> names) {
  std::int32_t id = 10;
  for (auto n : names) {
    auto* d = defs.AddCreated();
    d->Name = n;
    d->ObjectID = id++;
  }
}

std::string Order(const TQXLMetaObjectDefs& defs) {
  std::string s;
  for (int i = 0; i < defs.Count(); ++i) s += defs.GetDef(i)->Name;
  return s;
}

}  // namespace

TEST(QXLMetaObjectDef, HeaderOfAnEmptyNameIsOneZeroByteAndTheID) {
  TQXLMetaObjectDef d;
  EXPECT_EQ(d.ObjectID, -1);
  EXPECT_EQ(d.SchemaID, -1);
  TQXLMemoryStream s;
  d.SaveToStream(s);
  EXPECT_EQ(ContentOf(s), (Bytes{0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(QXLMetaObjectDef, NamesAreStoredInTheAnsiCodePage) {
  TQXLMetaObjectDef d;
  d.Name = "Größe€";
  d.ObjectID = 1;
  TQXLMemoryStream s;
  d.SaveToStream(s);
  EXPECT_EQ(ContentOf(s), (Bytes{6, 'G', 'r', 0xF6, 0xDF, 'e', 0x80, 1, 0, 0, 0}));
  s.SetPosition(0);
  TQXLMetaObjectDef back;
  back.LoadFromStream(s);
  EXPECT_EQ(back.Name, "Größe€");

  d.Name = std::string(255, 'n');
  EXPECT_EQ(NativeCodeOf([&] { d.SaveToStream(s); }), 0);
  d.Name = std::string(256, 'n');
  EXPECT_EQ(NativeCodeOf([&] { d.SaveToStream(s); }), 10164);
}

TEST(QXLMetaObjectDefs, LookupsByNameIgnoreCaseAndTheFirstWins) {
  TQXLIndexDefs defs;
  Name(defs, {"ID", "Größe", "id"});
  EXPECT_EQ(defs.GetDefNumberByName("id"), 0);
  EXPECT_EQ(defs.GetDefNumberByName("gRÖßE"), 1);
  EXPECT_EQ(defs.GetDefNumberByName("x"), -1);
  EXPECT_EQ(defs.GetDefByName("x"), nullptr);
  EXPECT_EQ(defs.GetDefByName("Id"), defs.GetDef(0));
  EXPECT_EQ(defs.GetDefNumberByObjectId(12), 2);
  EXPECT_EQ(defs.GetDefByObjectId(99), nullptr);
}

TEST(QXLMetaObjectDefs, PositionalOperations) {
  TQXLIndexDefs defs;
  Name(defs, {"A", "B", "C"});
  defs.Move(0, 2);
  EXPECT_EQ(Order(defs), "BCA");
  defs.Move(2, 0);
  EXPECT_EQ(Order(defs), "ABC");
  auto d = std::make_unique<TQXLIndexDef>();
  d->Name = "X";
  defs.Insert(3, std::move(d));
  EXPECT_EQ(Order(defs), "ABCX");
  defs.Delete(1);
  EXPECT_EQ(Order(defs), "ACX");
  auto y = std::make_unique<TQXLIndexDef>();
  y->Name = "Y";
  defs.SetDef(0, std::move(y));
  EXPECT_EQ(Order(defs), "YCX");

  EXPECT_THROW(defs.GetDef(3), EQXLListError);
  EXPECT_THROW(defs.Delete(-1), EQXLListError);
  EXPECT_THROW(defs.Move(0, 3), EQXLListError);
  EXPECT_THROW(defs.Insert(5, std::make_unique<TQXLIndexDef>()), EQXLListError);
  EXPECT_THROW(defs.AddDef(std::make_unique<TQXLMetaObjectDef>()), EQXLInvalidCast);
  EXPECT_THROW(defs.AddDef(nullptr), EQXLInvalidCast);
  defs.Clear();
  EXPECT_EQ(defs.Count(), 0);
}

TEST(QXLMetaObjectDefs, TheBaseListCannotCreateDefinitions) {
  TQXLMetaObjectDefs base;
  EXPECT_EQ(MessageOf([&] { base.InternalAddCreated(); }),
            "The method 'InternalAddCreated' not overrided in class 'TQXLMetaObjectDefs' - Native error: 30339");
  TQXLIndexDefs source;
  Name(source, {"A"});
  EXPECT_EQ(NativeCodeOf([&] { base.Assign(source); }), 30339);
}

// A cursor's lists are copies of its table's: a copy must find every name,
// in every case form, exactly where the original does, and refuse the same
// duplicates, including names that are equal only through the full mapping.
namespace {

const char* const kDistinctDefNames[] = {"ID",  "Name",     "Straße", "ıx",     "Σοφία", "𐐨a",
                                         "Über", "TaskList", "a\xFF",  "Task_1", "_"};

void AddNamed(TQXLMetaObjectDefs& Defs, std::initializer_list<std::string> Names) {
  std::int32_t ID = 100;
  for (const std::string& N : Names) {
    auto* D = Defs.InternalAddCreated();
    D->Name = N;
    D->ObjectID = ID++;
  }
}

void CheckCopyFindsAsTheOriginal(const TQXLMetaObjectDefs& Original, TQXLMetaObjectDefs& Copy) {
  const char* const Probes[] = {"id",    "iD",    "NAME", "name",    "STRAßE",   "straße", "STRASSE", "IX",
                                "ix",    "ıX",    "ΣΟΦΊΑ", "σοφία",  "σοφίΑ",    "𐐀A",     "𐐀a",      "ÜBER",
                                "über",  "tasklist", "A\xFF", "TASK_1", "_", "",       "x",       "Task"};
  Copy.Assign(Original);
  ASSERT_EQ(Copy.Count(), Original.Count());
  for (std::int32_t i = 0; i < Original.Count(); ++i) {
    EXPECT_NE(Copy.GetDef(i), Original.GetDef(i));
    EXPECT_EQ(Copy.GetDef(i)->Name, Original.GetDef(i)->Name);
    EXPECT_EQ(Copy.GetDef(i)->ObjectID, Original.GetDef(i)->ObjectID);
  }
  for (const char* P : Probes) EXPECT_EQ(Copy.GetDefNumberByName(P), Original.GetDefNumberByName(P)) << P;
  EXPECT_EQ(Copy.GetDefNumberByName("ix"), 3);
  EXPECT_EQ(Copy.GetDefNumberByName("σοφία"), 4);
  EXPECT_EQ(Copy.GetDefNumberByName("STRASSE"), -1);
}

}  // namespace

TEST(QXLMetaObjectDefs, ACopyFindsEveryNameAsTheOriginalDoes) {
  TQXLFieldDefs Fields, FieldCopy;
  TQXLIndexDefs Indexes, IndexCopy;
  for (TQXLMetaObjectDefs* Defs : {static_cast<TQXLMetaObjectDefs*>(&Fields), static_cast<TQXLMetaObjectDefs*>(&Indexes)})
    for (const char* N : kDistinctDefNames) AddNamed(*Defs, {N});
  CheckCopyFindsAsTheOriginal(Fields, FieldCopy);
  CheckCopyFindsAsTheOriginal(Indexes, IndexCopy);
}

TEST(QXLMetaObjectDefs, ACopyRefusesNamesEqualIgnoringCaseAndKeepsThoseBefore) {
  struct Case {
    std::string First;
    std::string Second;
    bool Duplicate;
  };
  const Case Cases[] = {
      {"Task", "TASK", true},  {"ıd", "ID", true}, {"ς", "σ", true},         {"ſtop", "Stop", true},
      {"𐐨", "𐐀", true},        {"AB\xFF", "ab\xFF", true}, {"", "", true},   {"ß", "SS", false},
      {"\u212A", "k", false}, {"i̇d", "ID", false}, {"AB\xC3", "ab", false}, {"Task", "Tasks", false},
  };
  for (const Case& C : Cases) {
    TQXLFieldDefs Source, Copy;
    AddNamed(Source, {C.First, "Other", C.Second, "Last"});
    if (C.Duplicate) {
      EXPECT_EQ(NativeCodeOf([&] { Copy.Assign(Source); }), 10424) << C.First << " / " << C.Second;
      EXPECT_EQ(Copy.Count(), 2) << C.First << " / " << C.Second;
    } else {
      Copy.Assign(Source);
      EXPECT_EQ(Copy.Count(), 4) << C.First << " / " << C.Second;
      EXPECT_EQ(Copy.GetDefNumberByName(C.Second), 2) << C.First << " / " << C.Second;
    }
  }
}

TEST(QXLMetaObjectDefs, AWideCopyFindsItsNamesAndItsOneDuplicate) {
  constexpr std::int32_t N = 20000;
  TQXLFieldDefs Source, Copy;
  for (std::int32_t i = 0; i < N; ++i) AddNamed(Source, {"F" + std::to_string(i)});
  Copy.Assign(Source);
  ASSERT_EQ(Copy.Count(), N);
  EXPECT_EQ(Copy.GetDefNumberByName("f19999"), 19999);
  EXPECT_EQ(Copy.GetDefNumberByName("f777"), 777);
  AddNamed(Source, {"f777"});
  EXPECT_EQ(MessageOf([&] { Copy.Assign(Source); }), "Duplicate field name f777 - Native error: 10424");
  EXPECT_EQ(Copy.Count(), N);
}

TEST(QXLNameSet, GrowsPastItsExpectedSizeAndKeepsRefusingEqualNames) {
  TQXLNameSet Set(0);
  std::vector<std::string> Names;
  for (int i = 0; i < 1000; ++i) Names.push_back("Col" + std::to_string(i) + (i % 3 == 0 ? "ı" : ""));
  for (const std::string& Name : Names) EXPECT_TRUE(Set.Insert(Name)) << Name;
  for (const std::string& Name : Names) {
    std::string Upper = Name.substr(0, Name.find("ı"));
    for (char& c : Upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (Upper.size() != Name.size()) Upper += "I";
    EXPECT_FALSE(Set.Insert(Upper)) << Name;
  }
  EXPECT_EQ(Set.Size(), 1000u);
}
