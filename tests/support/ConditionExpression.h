/*
 * Turns a filter or Locate text into a list of conditions, then tests them against whatever record
 * buffer the cursor lends it. ParseForLocate and ParseForFilter each clear the list and remember
 * the cursor. AssignCursorBuffer must come before GetResult, which reads each field through the
 * cursor's field definitions at that buffer's offsets. Filter parsing is a small tokenizer: Word
 * peeks at a token and Take consumes it, and ParseComparison runs once per AND-joined term.
 * TConditionExpressionServices gives the runtime a factory for fresh expressions while it lives
 * and clears it when destroyed.
 */
#pragma once
// A stand-in for the SQL layer's expression that understands the few
// conditions the cursor tests use: a filter of comparisons "Field op value"
// (op one of = <> < > <= >=, value a number or a quoted text, "Field IS
// NULL", "Field IS NOT NULL") joined by AND, and Locate's equalities on one
// field. Filters follow three-valued logic (a comparison with NULL is not
// met); Locate's equality finds NULL by NULL. A text ending in '*' with the
// partial-key switch matches by prefix. It offers no index conditions, so
// every search it drives tests each record.
//
// Threads: one expression per cursor, as the real one.
#include <cctype>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/containers/QXLBitBuffer.h"
#include "engine/core/QXLException.h"
#include "engine/core/QXLExpression.h"
#include "engine/core/values/QXLVariant.h"
#include "engine/core/abstract/QXLCursor.h"

namespace qxl::testsupport {

class TConditionExpression : public TQXLBaseExpression {
public:
  // FieldNames is split at ';' into trimmed names. An empty text still yields one empty name,
  // while "A;B" or "A;" yields two, which is refused.
  void ParseForLocate(TQXLCursor* Cursor, const std::string& FieldNames, const Variant& KeyValues,
                      bool CaseInsensitive, bool PartialKey) override {
    FCursor = Cursor;
    FConditions.clear();
    std::vector<std::string> Names;
    for (std::size_t At = 0; At <= FieldNames.size();) {
      const std::size_t End = std::min(FieldNames.find(';', At), FieldNames.size());
      Names.push_back(Trimmed(FieldNames.substr(At, End - At)));
      At = End + 1;
    }
    // The runtime's variant holds one value, never an array.
    if (Names.size() != 1)
      throw EQXLException(30112, "Count of FieldNames (%d) not equal counts of KeyValues (%d)",
                          {static_cast<std::int64_t>(Names.size()), 1});
    // The condition is an equality with NullEqualsNull set, so a NULL key finds NULL fields. The
    // partial-key switch is kept as passed, whatever the key's text.
    TCondition& C = Add(Names[0], "=", CaseInsensitive, PartialKey, true);
    C.Value->SetAsVariant(KeyValues);
  }

  void ParseForFilter(TQXLCursor* Cursor, const std::string& Filter, bool CaseInsensitive,
                      bool PartialKey) override {
    FCursor = Cursor;
    FConditions.clear();
    FText = Filter;
    FAt = 0;
    // The first Word call rejects a filter of only blanks. Because Word moves FAt past those
    // blanks, FAt is rewound to 0 before parsing starts.
    if (Word().empty()) throw EQXLException(30119, "Blank SQL command");
    FAt = 0;
    // (Take(), true) consumes AND only after Word has seen it, in any letter case, so the loop
    // ends at any other token.
    do ParseComparison(CaseInsensitive, PartialKey);
    while (Upper(Word()) == "AND" && (Take(), true));
    // A leftover token, such as OR in "A = 1 OR B = 2", means the text went beyond this grammar,
    // so it is refused.
    if (!Word().empty()) throw std::invalid_argument("the test expression does not understand: " + Filter);
  }

  void ParseForIsAnyRecordMatchCondition(TQXLCursor*, const std::string&, TQXLDataOperator,
                                         const TQXLVariant&) override {
    throw std::logic_error("the test expression knows no operator codes");
  }

  bool ParseForDefaultValueExpression(const std::string&) override { return false; }
  void AssignCursor(TQXLCursor* Cursor, TQXLAO*, TQXLCursor*) override { FCursor = Cursor; }
  void AssignCursorBuffer(std::uint8_t* Buffer, bool) override { FBuffer = Buffer; }

  bool GetResult() override {
    // An expression that was never parsed raises error 30110 rather than counting an empty list as
    // met.
    if (FConditions.empty()) throw EQXLException(30110, "Value is Null");
    // The first condition that is not met ends the check, so later conditions and their field
    // lookups are skipped.
    for (const TCondition& C : FConditions)
      if (!Holds(C)) return false;
    return true;
  }
  TQXLVariant* GetValue(bool) override { return nullptr; }
  bool IsEmpty() override { return FConditions.empty(); }
  void CreateIndexScanConditions(TQXLIndexDefs*, TQXLScanSearchConditionArray*, std::int32_t) override {}
  bool ExtendMultiFieldIndexCondition(TQXLScanSearchCondition*, TQXLIndexDef*) override { return false; }
  void RemoveExtractedNodes(TQXLScanSearchConditionArray*, std::int32_t, std::int32_t) override {}
  void AddNode(TQXLExprNode*) override {}

private:
  struct TCondition {
    std::string Field;
    std::string Op;  // = <> < > <= >= ISNULL ISNOTNULL
    std::unique_ptr<TQXLVariant> Value = std::make_unique<TQXLVariant>();
    bool CaseInsensitive = false;
    bool PartialKey = false;
    // This is set only by ParseForLocate; filter conditions leave it false.
    bool NullEqualsNull = false;
  };

  // Only spaces are stripped, so "  ID " gives "ID", and a name of only spaces gives "".
  static std::string Trimmed(const std::string& S) {
    const std::size_t B = S.find_first_not_of(' ');
    return B == std::string::npos ? "" : S.substr(B, S.find_last_not_of(' ') - B + 1);
  }
  static std::string Upper(std::string S) {
    for (char& Ch : S) Ch = static_cast<char>(std::toupper(static_cast<unsigned char>(Ch)));
    return S;
  }

  // The returned reference points into FConditions and holds only until the next Add, which may
  // move the vector's elements.
  TCondition& Add(const std::string& Field, const std::string& Op, bool CaseInsensitive, bool PartialKey,
                  bool NullEqualsNull) {
    TCondition C;
    C.Field = Field;
    C.Op = Op;
    C.CaseInsensitive = CaseInsensitive;
    C.PartialKey = PartialKey;
    C.NullEqualsNull = NullEqualsNull;
    FConditions.push_back(std::move(C));
    return FConditions.back();
  }

  // The next token without taking it: a quoted text, an operator or a word.
  std::string Word() {
    while (FAt < FText.size() && FText[FAt] == ' ') ++FAt;
    // An empty result means the text is used up. A quoted token runs through the next quote, with
    // no escape for embedded quotes. A run of = < > forms one operator, so "<>" stays whole.
    // "ID=5" splits into "ID", "=" and "5".
    if (FAt >= FText.size()) return "";
    std::size_t End = FAt + 1;
    if (FText[FAt] == '\'') {
      End = FText.find('\'', FAt + 1);
      if (End == std::string::npos) throw std::invalid_argument("unterminated text in " + FText);
      ++End;
    } else if (std::strchr("=<>", FText[FAt])) {
      while (End < FText.size() && std::strchr("=<>", FText[End])) ++End;
    } else {
      while (End < FText.size() && FText[End] != ' ' && !std::strchr("=<>", FText[End])) ++End;
    }
    return FText.substr(FAt, End - FAt);
  }
  std::string Take() {
    std::string W = Word();
    // Word has already moved FAt past the blanks, so adding the token's length lands just after
    // the token.
    FAt += W.size();
    return W;
  }

  void ParseComparison(bool CaseInsensitive, bool PartialKey) {
    const std::string Field = Take();
    // The operator is not checked here; an unknown one such as "==" is refused only when Holds
    // evaluates it.
    std::string Op = Take();
    if (Upper(Op) == "IS") {
      // NOT is consumed only when present, and since !Take().empty() is then true, Not holds.
      const bool Not = Upper(Word()) == "NOT" && !Take().empty();
      if (Upper(Take()) != "NULL") throw std::invalid_argument("IS without NULL in " + FText);
      Add(Field, Not ? "ISNOTNULL" : "ISNULL", CaseInsensitive, false, false);
      return;
    }
    const std::string Literal = Take();
    // A term such as "ID =" leaves no literal and is refused.
    if (Literal.empty()) throw std::invalid_argument("no value in " + FText);
    std::string Text = Literal;
    bool Prefix = false;
    TCondition& C = Add(Field, Op, CaseInsensitive, false, false);
    if (Literal.front() == '\'') {
      // The quotes are stripped, so 'Ab*' becomes Ab*. With PartialKey, the star is then dropped
      // to leave the prefix Ab.
      Text = Literal.substr(1, Literal.size() - 2);
      Prefix = PartialKey && !Text.empty() && Text.back() == '*';
      if (Prefix) Text.pop_back();
      C.Value->SetAsAnsiString(Text);
    } else {
      // An unquoted literal must be an integer. std::stoll throws on "abc" but reads "12x" as 12.
      C.Value->SetAsInt64(std::stoll(Literal));
    }
    // Prefix matching applies only to quoted text that ends in '*'; numbers always compare fully.
    C.PartialKey = Prefix;
  }

  bool Holds(const TCondition& C) const {
    // The field is looked up by name on every evaluation, so an unknown name fails in GetResult
    // rather than while parsing.
    const std::int32_t No = FCursor->FieldDefs()->GetDefNumberByName(C.Field);
    if (No < 0) throw std::invalid_argument("no field " + C.Field);
    const TQXLFieldDef& F = *FCursor->FieldDefs()->GetDef(No);
    TQXLVariant Field;
    // A set bit for field No marks the field NULL, and only a non-NULL field's bytes are loaded
    // from its MemoryOffset.
    const bool IsNull = qxl::GetBitInBuffer(No, FBuffer);
    if (!IsNull) Field.SetData(FBuffer + F.MemoryOffset, F.MemoryDataSize, F.BaseFieldType, false);
    if (C.Op == "ISNULL") return IsNull;
    if (C.Op == "ISNOTNULL") return !IsNull;
    // A NULL on either side makes the comparison unmet, so NULL < 5 and NULL <> 5 are both false.
    // Only Locate's equality with both sides NULL succeeds.
    if (IsNull || C.Value->IsNull()) return C.NullEqualsNull && IsNull && C.Value->IsNull();
    const TQXLCompareResult R = Field.Compare(*C.Value, false, C.CaseInsensitive, C.PartialKey);
    if (C.Op == "=") return R == cmprEqual;
    if (C.Op == "<>") return R != cmprEqual;
    if (C.Op == "<") return R == cmprLower;
    if (C.Op == ">") return R == cmprGreater;
    // <= is met by lower or equal, that is, by anything but greater.
    if (C.Op == "<=") return R != cmprGreater;
    if (C.Op == ">=") return R != cmprLower;
    throw std::invalid_argument("unknown operator " + C.Op);
  }

  TQXLCursor* FCursor = nullptr;
  std::uint8_t* FBuffer = nullptr;
  std::vector<TCondition> FConditions;
  std::string FText;
  std::size_t FAt = 0;
};

// Registers the stand-in as the SQL layer while it lives.
class TConditionExpressionServices {
public:
  // The factory builds a new expression on each call, so every cursor gets its own; the second
  // member stays null.
  TConditionExpressionServices() {
    qxl::SetExpressionServices(
        {[]() -> std::unique_ptr<TQXLBaseExpression> { return std::make_unique<TConditionExpression>(); }, nullptr});
  }
  ~TConditionExpressionServices() { qxl::SetExpressionServices({}); }
  TConditionExpressionServices(const TConditionExpressionServices&) = delete;
  TConditionExpressionServices& operator=(const TConditionExpressionServices&) = delete;
};

}  // namespace qxl::testsupport
