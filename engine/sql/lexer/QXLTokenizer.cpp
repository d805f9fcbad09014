// The one pass that cuts an SQL text into commands and tokens.
#include <cstring>

#include "engine/core/QXLException.h"
#include "engine/sql/lexer/QXLLexer.h"

namespace qxl {

namespace {
bool IsWhite(char Ch) { return Ch == '\t' || Ch == '\r' || Ch == '\n' || Ch == ' '; }
bool IsDigit(char Ch) { return Ch >= '0' && Ch <= '9'; }
bool IsNumber(TTokenType Type) { return Type == tktInt || Type == tktFloat; }
// A byte that continues a UTF-8 sequence is no character of its own.
bool IsContinuationByte(char Ch) { return (static_cast<unsigned char>(Ch) & 0xC0) == 0x80; }
}  // namespace

// Cuts L.FSQL in a single forward pass, writing commands and tokens straight into the lexer it
// befriends. One token at a time is open in Tok; a command opens on its first token and closes at
// ";" or at the end of the text, where the parenthesis and quote checks raise EQXLException.
class TQXLTokenizer {
public:
  explicit TQXLTokenizer(TQXLLexer& Lexer) : L(Lexer), S(Lexer.FSQL) {}

  void Run() {
    while (Pos < S.size()) {
      const char Ch = S[Pos];
      // Only a token start opens a command, so ";;" or a trailing ";" add no empty command.
      if (Ch == ';') {
        FinishToken();
        EndCommand();
        Advance();
        continue;
      }
      if (Ch == '-' && Next() == '-') {
        // A comment ends the token before it.
        FinishToken();
        while (Pos < S.size() && S[Pos] != '\n') Advance();
        // The line break is consumed as well.
        if (Pos < S.size()) Advance();
        continue;
      }
      if (Ch == '/' && Next() == '*') {
        FinishToken();
        // Kept so the error points at the comment's opening, not at the end of the text.
        const std::int32_t StartLine = Line, StartColumn = Column;
        Advance();
        Advance();
        while (Pos < S.size() && !(S[Pos] == '*' && Next() == '/')) Advance();
        // A comment that swallows the rest of the text would run a statement
        // other than the one written.
        if (Pos >= S.size())
          throw EQXLException(30521, "Unterminated comment at line %d, column %d", {StartLine, StartColumn});
        Advance();
        Advance();
        continue;
      }
      // Example "a<b": 'a' opens a token, '<' breaks it, so "a" is finished and "<" starts its own
      // token.
      const bool White = IsWhite(Ch);
      bool Starts = false;
      if (!TokenOpen) {
        Starts = !White;
      } else if (!White) {
        Starts = BreaksOpenToken(Ch);
      }
      if (TokenOpen && (White || Starts)) FinishToken();
      if (Starts) {
        StartToken();
        continue;  // StartToken consumed what it took
      }
      if (TokenOpen && !White) {
        // Only a digit can reach this point after a lone dot (BreaksOpenToken ends the dot
        // otherwise); the text ".5" later becomes tktFloat in FinishToken.
        if (Tok.TokenType == tktDot) Tok.TokenType = tktInt;  // ".5"
        // Example "12a": the 'a' does not break an open number, so it raises 30062 here.
        if (IsNumber(Tok.TokenType)) CheckNumberCharacter(Ch);
        AppendCharacter();
        continue;
      }
      // Whitespace with no open token is simply skipped.
      Advance();
    }
    // Closes the last token and command, so a text without a final ";" goes through the same
    // checks.
    FinishToken();
    EndCommand();
  }

private:
  // Gives '\0' past the end, so one-byte lookahead at the last byte reads nothing beyond S.
  char Next() const { return Pos + 1 < S.size() ? S[Pos + 1] : '\0'; }

  // Moves past one byte, counting lines and columns: LF starts a line, CR
  // counts nothing, every other character one column.
  void Advance() {
    const char Ch = S[Pos++];
    if (Ch == '\n') {
      ++Line;
      Column = 1;
    } else if (Ch != '\r' && !IsContinuationByte(Ch)) {
      ++Column;
    }
    // The last byte read, which BreaksOpenToken and CheckNumberCharacter use to accept the sign of
    // an exponent.
    Previous = Ch;
  }

  // The whole character at Pos (all bytes of a UTF-8 sequence).
  std::size_t CharacterLength() const {
    std::size_t N = 1;
    while (Pos + N < S.size() && IsContinuationByte(S[Pos + N])) ++N;
    return N;
  }

  void AppendCharacter() {
    const std::size_t N = CharacterLength();
    Tok.Text.append(S, Pos, N);
    for (std::size_t i = 0; i < N; ++i) Advance();
  }

  bool BreaksOpenToken(char Ch) const {
    // These always end the open token, so "a:b" gives "a" and ":b".
    if (std::strchr("><=(),/*:?|", Ch)) return true;
    if (Tok.TokenType == tktDot) return !IsDigit(Ch);
    // A dot continues only a number: "t.c" gives "t", ".", "c", while "1.5" stays one token.
    if (Ch == '.') return !IsNumber(Tok.TokenType);
    if (Ch == '+' || Ch == '-') {
      // "1e-5" keeps its '-' because the byte before it is 'e'; "1-2" splits into three tokens.
      if (IsNumber(Tok.TokenType)) return Previous != 'E' && Previous != 'e';
      return true;
    }
    return false;
  }

  void CheckNumberCharacter(char Ch) const {
    if (IsDigit(Ch) || Ch == '.' || Ch == 'E' || Ch == 'e') return;
    if ((Ch == '+' || Ch == '-') && (Previous == 'E' || Previous == 'e')) return;
    throw EQXLException(30062, "Invalid numeric symbol '%s' at line %d, column %d",
                        {S.substr(Pos, CharacterLength()), Line, Column});
  }

  void OpenCommand() {
    if (CommandOpen) return;
    L.FCommands.emplace_back();
    CommandOpen = true;
    Depth = 0;
    // Depth and the last parenthesis positions count per command.
    OpenLine = OpenColumn = CloseLine = CloseColumn = 0;
  }

  void StartToken() {
    OpenCommand();
    const char Ch = S[Pos];
    Tok = TToken();
    Tok.LineNum = Line;
    Tok.ColumnNum = Column;
    TokenOpen = true;
    const char After = Next();
    if (Ch == '\'' || Ch == '"' || Ch == '`' || Ch == '[') {
      // Single and double quotes give tktQuotedString, '[' tktBracketedString, and a backtick a
      // plain tktString name.
      ReadQuoted(Ch, Ch == '[' ? ']' : Ch, Ch == '[' ? tktBracketedString : Ch == '`' ? tktString : tktQuotedString);
      return;
    }
    // A quoted parameter name such as :"a b" keeps its ':' on a tktString token, so FinishToken
    // binds it as a parameter.
    if (Ch == ':' && (After == '"' || After == '\'' || After == '[')) {
      Tok.Text.assign(1, ':');
      Advance();
      ReadQuoted(After, After == '[' ? ']' : After, tktString);
      return;
    }
    Tok.Text.assign(1, Ch);
    switch (Ch) {
      case '(':
        Tok.TokenType = tktLeftParenthesis;
        // The position of the latest '(' is the one reported by "Missing symbol ')'".
        ++Depth;
        OpenLine = Line;
        OpenColumn = Column;
        Advance();
        FinishToken();
        return;
      case ')':
        Tok.TokenType = tktRightParenthesis;
        --Depth;
        CloseLine = Line;
        CloseColumn = Column;
        Advance();
        FinishToken();
        return;
      case '.':
        Tok.TokenType = tktDot;
        // The dot stays open so a following digit can turn it into a number such as ".5".
        Advance();
        return;
      case ',':
        Tok.TokenType = tktComma;
        Advance();
        FinishToken();
        return;
      default:
        break;
    }
    // A leading digit opens a number; everything else opens a word.
    Tok.TokenType = IsDigit(Ch) ? tktInt : tktString;
    if (Ch == '-' || Ch == '+' || Ch == '*' || Ch == '/' || Ch == '=') {
      Advance();
      FinishToken();
      return;
    }
    // Two-character operators: "||", "<=", "<>" and ">=".
    if ((Ch == '|' && After == '|') || (Ch == '<' && (After == '=' || After == '>')) || (Ch == '>' && After == '=')) {
      Tok.Text += After;
      Advance();
      Advance();
      FinishToken();
      return;
    }
    if (Ch == '|' || Ch == '<' || Ch == '>') {
      Advance();
      FinishToken();
      return;
    }
    // The word is rebuilt from Pos so that a multi-byte first character is taken whole; the token
    // stays open to collect more.
    Tok.Text.clear();
    AppendCharacter();
  }

  void ReadQuoted(char Opening, char Closing, TTokenType Type) {
    Tok.TokenType = Type;
    QuoteOpen = true;
    QuoteLine = Tok.LineNum;
    QuoteColumn = Tok.ColumnNum;
    (void)Opening;
    Advance();  // the opening character
    while (Pos < S.size()) {
      const char Ch = S[Pos];
      if (Ch == Closing) {
        // A doubled closing character is one literal character: 'it''s' reads as it's.
        if (Next() == Closing) {
          Tok.Text += Ch;
          Advance();
          Advance();
          continue;
        }
        Advance();
        QuoteOpen = false;
        break;
      }
      // Inside backticks a backslash makes the next character literal.
      if (Opening == '`' && Ch == '\\' && Pos + 1 < S.size()) {
        Advance();
        AppendCharacter();
        continue;
      }
      AppendCharacter();
    }
    // At the end of the text the token stays open; Run's FinishToken stores it and EndCommand
    // raises 30061.
    if (QuoteOpen) return;  // the end-of-command check reports it
    const bool NeverKeyword = Opening == '[' || Opening == '`';
    FinishToken();
    // Backtick names are tktString and go through the keyword lookup in FinishToken; the keyword
    // found there is cleared.
    if (NeverKeyword && !L.FCommands.back().Tokens.empty()) L.FCommands.back().Tokens.back().ReservedWord = rwNone;
  }

  void FinishToken() {
    if (!TokenOpen) return;
    TokenOpen = false;
    if (Tok.TokenType == tktInt) {
      // "1.5" and "1e5" both become tktFloat here.
      if (Tok.Text.find('.') != std::string::npos || Tok.Text.find_first_of("Ee") != std::string::npos)
        Tok.TokenType = tktFloat;
    }
    if (QuoteOpen) {
      // Unterminated: kept only for the end-of-command check to report.
    } else if (Tok.TokenType == tktString && !Tok.Text.empty() && (Tok.Text[0] == ':' || Tok.Text[0] == '?') && !L.FNoParams) {
      BindParameter();
    } else if (Tok.TokenType == tktString) {
      const std::int32_t Word = FindReservedWord(Tok.Text);
      // A lookup result above 0 is a keyword.
      if (Word > 0) {
        Tok.TokenType = tktReservedWord;
        Tok.ReservedWord = static_cast<TReservedWord>(Word);
      }
    }
    L.FCommands.back().Tokens.push_back(std::move(Tok));
    // Tok was moved from; reset so the next token starts empty.
    Tok = TToken();
  }

  void BindParameter() {
    Tok.TokenType = tktParameter;
    const TQXLSQLParam* Param = nullptr;
    std::string Name;
    std::int32_t Index = -1;
    if (Tok.Text[0] == ':') {
      // The ':' is removed, so Text and the lookup name are "x" for ":x".
      Tok.Text.erase(0, 1);
      Name = Tok.Text;
      if (L.FSQLParams) Param = L.FSQLParams->GetParamByName(Tok.Text);
    } else {
      // The index is 0-based and the text 1-based: the second "?" of the text has Index 1 and Text
      // "Param2".
      Index = PositionalCount++;
      Tok.Text = "Param" + std::to_string(PositionalCount);
      if (L.FSQLParams) Param = L.FSQLParams->GetValue(Index);
    }
    // Raised when there is no parameter list or the name is not in it.
    if (!Param) throw EQXLException(30358, "Value for parameter '%s' not found", {Tok.Text});
    // Name or Index is stored with the copy so Rewind can find its source again.
    Tok.ParamValue = L.KeepParamValue(*Param, std::move(Name), Index);
  }

  void EndCommand() {
    if (!CommandOpen) return;
    // Parenthesis errors are raised before an unterminated string is.
    if (Depth > 0) throw EQXLException(30059, "Missing symbol ')' at line %d, column %d", {OpenLine, OpenColumn});
    if (Depth < 0)
      throw EQXLException(30060, "Unexpected symbol ')' found at line %d, column %d", {CloseLine, CloseColumn});
    // Keeps a 'e' from the previous command out of the exponent check at the start of the next.
    Previous = ' ';
    if (QuoteOpen) throw EQXLException(30061, "Unterminated string at line %d, column %d", {QuoteLine, QuoteColumn});
    CommandOpen = false;
  }

  TQXLLexer& L;
  const std::string& S;
  std::size_t Pos = 0;
  std::int32_t Line = 1;
  std::int32_t Column = 1;
  char Previous = ' ';
  bool TokenOpen = false;
  bool CommandOpen = false;
  TToken Tok;
  // Above 0 means unclosed '(', below 0 a ')' with no opener.
  std::int32_t Depth = 0;
  std::int32_t OpenLine = 0, OpenColumn = 0, CloseLine = 0, CloseColumn = 0;
  bool QuoteOpen = false;
  std::int32_t QuoteLine = 0, QuoteColumn = 0;
  // Runs across the whole text, so "?" numbering continues from one command into the next.
  std::int32_t PositionalCount = 0;
};

// The tokenizer lives only for this call; the lexer keeps what it produced.
void RunTokenizer(TQXLLexer& Lexer) { TQXLTokenizer(Lexer).Run(); }

}  // namespace qxl
