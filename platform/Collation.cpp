#include "platform/Collation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/CodePage.h"

namespace platform {
namespace {

// The two collators of one locale. Once built they are only read: ICU's const
// compare is safe from many threads at once.
struct CollatorSet {
  std::string Name;
  std::unique_ptr<icu::Collator> CaseSensitive;
  std::unique_ptr<icu::Collator> IgnoreCase;
};

std::unique_ptr<icu::Collator> MakeCollator(const icu::Locale& locale, UColAttributeValue strength) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !c) return nullptr;
  c->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
  c->setAttribute(UCOL_STRENGTH, strength, status);
  if (U_FAILURE(status)) return nullptr;
  return c;
}

std::unique_ptr<CollatorSet> MakeSet(std::string_view name) {
  const icu::Locale locale = name.empty() ? icu::Locale::getRoot() : icu::Locale(std::string(name).c_str());
  if (locale.isBogus()) throw ECollationError("Unknown collation locale '" + std::string(name) + "'");
  auto set = std::make_unique<CollatorSet>();
  set->Name = name;
  set->CaseSensitive = MakeCollator(locale, UCOL_TERTIARY);
  set->IgnoreCase = MakeCollator(locale, UCOL_SECONDARY);
  if (!set->CaseSensitive || !set->IgnoreCase)
    throw ECollationError("Cannot create the collator for locale '" + std::string(name) + "'");
  return set;
}

// Every set ever built stays alive until the process ends, so that a reader
// holding the previous one is never left with a freed collator; selecting a
// locale again reuses its set. Locale changes are rare; comparisons then cost
// one atomic load.
struct Registry {
  std::mutex Lock;
  std::vector<std::unique_ptr<CollatorSet>> Sets;
  std::atomic<const CollatorSet*> Current{nullptr};

  Registry() { Select(""); }

  void Select(std::string_view name) {
    std::lock_guard guard(Lock);
    auto known = std::find_if(Sets.begin(), Sets.end(), [&](const auto& set) { return set->Name == name; });
    if (known == Sets.end()) known = Sets.insert(Sets.end(), MakeSet(name));
    Current.store(known->get(), std::memory_order_release);
  }
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

const CollatorSet& Current() { return *TheRegistry().Current.load(std::memory_order_acquire); }

int ToSign(UCollationResult r) { return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0; }

const icu::Collator& CollatorFor(std::uint32_t Flags) {
  const CollatorSet& set = Current();
  return (Flags & NORM_IGNORECASE) ? *set.IgnoreCase : *set.CaseSensitive;
}

}  // namespace

void SetCollationLocale(std::string_view Locale) { TheRegistry().Select(Locale); }

std::string CollationLocale() { return Current().Name; }

int CompareStringWide(std::uint32_t Flags, std::u16string_view A, std::u16string_view B) {
  if (A.size() > INT32_MAX || B.size() > INT32_MAX) throw ECollationError("Text too long to compare");
  // Equal code units are equal text in every collation; keys of an index
  // repeat the same values often.
  if (A == B) return 0;
  const icu::Collator& c = CollatorFor(Flags);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = c.compare(A.data(), static_cast<int32_t>(A.size()), B.data(),
                                       static_cast<int32_t>(B.size()), status);
  if (U_FAILURE(status)) throw ECollationError("Text cannot be compared");
  return ToSign(r);
}

namespace {

// Use(the UTF-16 form of A). Short text (single characters from the LIKE
// matcher, names) needs no heap.
template <typename TUse>
auto WithWide(std::string_view A, TUse&& Use) {
  constexpr std::size_t kShort = 64;
  if (A.size() > kShort) return Use(std::u16string_view(AnsiToWide(A)));
  char16_t a[kShort];
  for (std::size_t i = 0; i < A.size(); ++i) a[i] = AnsiCharToWide(A[i]);
  return Use(std::u16string_view(a, A.size()));
}

}  // namespace

int CompareStringAnsi(std::uint32_t Flags, std::string_view A, std::string_view B) {
  if (A == B && A.size() <= INT32_MAX) return 0;
  return WithWide(A, [&](std::u16string_view a) {
    return WithWide(B, [&](std::u16string_view b) { return CompareStringWide(Flags, a, b); });
  });
}

std::size_t AppendSortKeyWide(std::uint32_t Flags, std::u16string_view A, std::string& Keys) {
  if (A.size() > INT32_MAX) throw ECollationError("Text too long to compare");
  const icu::Collator& c = CollatorFor(Flags);
  const std::size_t start = Keys.size();
  // Most keys fit a guess of a few bytes per character; a longer one is
  // asked for again with the length the first call reported.
  std::size_t room = 4 * A.size() + 16;
  for (;;) {
    if (room > INT32_MAX) throw ECollationError("Text cannot be compared");
    Keys.resize(start + room);
    auto* out = reinterpret_cast<std::uint8_t*>(Keys.data() + start);
    const std::int32_t length =
        c.getSortKey(A.data(), static_cast<int32_t>(A.size()), out, static_cast<int32_t>(room));
    if (length <= 0) throw ECollationError("Text cannot be compared");
    if (static_cast<std::size_t>(length) <= room) {
      Keys.resize(start + static_cast<std::size_t>(length));
      return static_cast<std::size_t>(length);
    }
    room = static_cast<std::size_t>(length);
  }
}

std::size_t AppendSortKeyAnsi(std::uint32_t Flags, std::string_view A, std::string& Keys) {
  return WithWide(A, [&](std::u16string_view a) { return AppendSortKeyWide(Flags, a, Keys); });
}

}  // namespace platform
