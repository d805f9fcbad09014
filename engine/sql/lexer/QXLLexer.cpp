/*
 * Implements the lexer's token cursor and its parameter bookkeeping over the commands that
 * RunTokenizer writes into FCommands during construction. Each command keeps its own
 * CurrentTokenNo, and FCurrentCommandNo picks which command the cursor calls act on. Parameter
 * tokens point at copies held in FParamValues rather than at the caller's list. Rewind refreshes
 * those copies in place, so the tokens and anything built from them see the new values without the
 * text being cut again.
 */
#include "engine/sql/lexer/QXLLexer.h"

#include <algorithm>

namespace qxl {

void RunTokenizer(TQXLLexer& Lexer);

const char* TokenTypeName(TTokenType Type) {
  // Indexed by the enum value, so the order must follow TTokenType from 0 to 11.
  static const char* const Names[] = {"tktNone",         "tktString",           "tktQuotedString", "tktBracketedString",
                                      "tktInt",          "tktFloat",            "tktReservedWord", "tktParameter",
                                      "tktLeftParenthesis", "tktRightParenthesis", "tktComma",     "tktDot"};
  return Type <= tktDot ? Names[Type] : "tktNone";
}

bool IsReservedWord(const TToken& Token, TReservedWord ReservedWord) {
  if (Token.TokenType != tktReservedWord) return false;
  // Example: a token for any keyword with rwNone gives true; the same token with a different
  // keyword gives false.
  return ReservedWord == rwNone ? Token.ReservedWord != rwNone : Token.ReservedWord == ReservedWord;
}

TQXLLexer::TQXLLexer(std::string SQLScript, const TQXLSQLParams* SQLParams, bool NoParams)
    : FSQL(std::move(SQLScript)), FSQLParams(SQLParams), FNoParams(NoParams) {
  RunTokenizer(*this);
  // The tokenizer appends commands without moving this cursor; -1 makes the first GetNextCommand
  // land on command 0.
  FCurrentCommandNo = -1;
  // The cursor sits on token 0, which GetCurrentToken reads; GetNextToken looks one past the
  // cursor, so its first call yields token 1.
  for (TSQLCommand& Command : FCommands) Command.CurrentTokenNo = 0;
}

TSQLCommand* TQXLLexer::CurrentCommand() {
  if (FCurrentCommandNo < 0 || FCurrentCommandNo >= NumCommands()) return nullptr;
  return &FCommands[static_cast<std::size_t>(FCurrentCommandNo)];
}

const TSQLCommand* TQXLLexer::CurrentCommand() const {
  // Reuses the mutable lookup; it only reads, so the cast changes nothing.
  return const_cast<TQXLLexer*>(this)->CurrentCommand();
}

const TQXLVariant* TQXLLexer::KeepParamValue(const TQXLVariant& Value, std::string Name, std::int32_t Position) {
  // Each copy is held through its own unique_ptr, so its address survives the vector growing and
  // the pointers kept in tokens stay usable while the lexer lives.
  auto Copy = std::make_unique<TQXLVariant>();
  Copy->Assign(Value, true);
  FParamValues.push_back({std::move(Copy), std::move(Name), Position});
  return FParamValues.back().Value.get();
}

const TQXLSQLParam* TQXLLexer::ParamSource(std::int32_t Index) const {
  // An Index out of range raises std::out_of_range before the list is even checked.
  const TKeptParam& Kept = FParamValues.at(static_cast<std::size_t>(Index));
  if (!FSQLParams) return nullptr;
  if (!Kept.Name.empty()) return FSQLParams->GetParamByName(Kept.Name);
  // A Position of -1 from a hand-added token ends here with nullptr, so GetValue is never asked
  // outside its range.
  if (Kept.Position < 0 || Kept.Position >= FSQLParams->GetCount()) return nullptr;
  return FSQLParams->GetValue(Kept.Position);
}

bool TQXLLexer::Rewind() {
  // Every source is checked before any value is assigned, so a missing one leaves all values
  // untouched.
  for (std::int32_t I = 0; I < ParamValueCount(); ++I)
    if (!ParamSource(I)) return false;
  for (std::int32_t I = 0; I < ParamValueCount(); ++I) ParamValue(I).Assign(*ParamSource(I), true);
  FCurrentCommandNo = -1;
  for (TSQLCommand& Command : FCommands) Command.CurrentTokenNo = 0;
  FParseWork = TParseWork();
  return true;
}

bool TQXLLexer::GetNextCommand() {
  // Stops at NumCommands so repeated calls stay at the end: with 2 commands, from -1 the calls
  // give 0 true, 1 true, 2 false, then 2 false again.
  if (FCurrentCommandNo < NumCommands()) ++FCurrentCommandNo;
  return FCurrentCommandNo < NumCommands();
}

void TQXLLexer::SetCurrentCommandNo(std::int32_t CommandNo) {
  FCurrentCommandNo = std::clamp(CommandNo, -1, NumCommands());
}

bool TQXLLexer::GetCurrentToken(TToken& Token) const {
  const TSQLCommand* Command = CurrentCommand();
  // The cursor can sit outside the tokens after SetCurrentTokenNo or GetNextToken; Token.Text is
  // left as the caller had it.
  if (!Command || Command->CurrentTokenNo < 0 || Command->CurrentTokenNo >= Command->NumTokens()) {
    Token.TokenType = tktNone;
    return false;
  }
  Token = Command->Tokens[static_cast<std::size_t>(Command->CurrentTokenNo)];
  return true;
}

bool TQXLLexer::LookNextToken(TToken& Token) const {
  const TSQLCommand* Command = CurrentCommand();
  const std::int32_t Next = Command ? Command->CurrentTokenNo + 1 : 0;
  if (!Command || Next < 0 || Next >= Command->NumTokens()) {
    Token.TokenType = tktNone;
    Token.Text.clear();
    return false;
  }
  Token = Command->Tokens[static_cast<std::size_t>(Next)];
  return true;
}

bool TQXLLexer::GetNextToken(TToken& Token) {
  const bool Found = LookNextToken(Token);
  // The cursor moves even when nothing was found, so it can pass the last token; GetCurrentToken
  // then reports false.
  if (TSQLCommand* Command = CurrentCommand()) ++Command->CurrentTokenNo;
  return Found;
}

std::int32_t TQXLLexer::GetCurrentTokenNo() const {
  const TSQLCommand* Command = CurrentCommand();
  return Command ? Command->CurrentTokenNo : 0;
}

bool TQXLLexer::SetCurrentTokenNo(std::int32_t TokenNo, TToken& Token) {
  SetCurrentTokenNo(TokenNo);
  return GetCurrentToken(Token);
}

bool TQXLLexer::SetCurrentTokenNo(std::int32_t TokenNo) {
  TSQLCommand* Command = CurrentCommand();
  if (!Command) return false;
  // An out-of-range number is stored as given; only the result says whether a token is under it.
  Command->CurrentTokenNo = TokenNo;
  return TokenNo >= 0 && TokenNo < Command->NumTokens();
}

bool TQXLLexer::GetNextSpecifiedToken(TToken& Token, TTokenTypes TokenTypes) {
  // Each call reads the token after the cursor, so on success the cursor rests on the matching
  // token, and at the end it rests past the last one.
  while (GetNextToken(Token))
    if (TokenTypes & TokenTypeBit(Token.TokenType)) return true;
  return false;
}

void TQXLLexer::AddCommand() {
  FCommands.emplace_back();
  FCurrentCommandNo = NumCommands() - 1;
}

void TQXLLexer::AddToken(const TToken& Token) {
  // With no current command (before the first or past the last), a fresh one is made first.
  if (!CurrentCommand()) AddCommand();
  TSQLCommand& Command = *CurrentCommand();
  TToken Copy = Token;
  // No name and position -1, so ParamSource finds no source for it and Rewind returns false while
  // the token exists.
  if (Token.ParamValue) Copy.ParamValue = KeepParamValue(*Token.ParamValue, std::string(), -1);
  Command.Tokens.push_back(std::move(Copy));
  Command.CurrentTokenNo = Command.NumTokens() - 1;
}

std::string TQXLLexer::Test(bool /*Generate*/, bool ShowDetails) const {
  static const char* const CRLF = "\r\n";
  std::string Out = "Number of commands: " + std::to_string(NumCommands());
  for (std::int32_t c = 0; c < NumCommands(); ++c) {
    Out += CRLF;
    Out += "Command #" + std::to_string(c + 1) + ":" + CRLF;
    for (const TToken& Token : FCommands[static_cast<std::size_t>(c)].Tokens) {
      Out += Token.Text + CRLF;
      if (!ShowDetails) continue;
      Out += std::string("Type = ") + TokenTypeName(Token.TokenType) + CRLF;
      if (Token.ReservedWord == rwNone)
        Out += std::string("ReservedWord = None") + CRLF;
      else
        Out += "ReservedWord = " + std::string(ReservedWordNames[Token.ReservedWord]) + CRLF;
      Out += "Line = " + std::to_string(Token.LineNum) + CRLF;
      Out += "Column = " + std::to_string(Token.ColumnNum) + CRLF;
      Out += CRLF;
    }
  }
  return Out;
}

}  // namespace qxl
