// Compile-time checks of the operation table: both lists hold every slot
// once and in order, the package kinds that reach callbacks are distinct,
// the routes follow the operation names, and every record stem names both a
// public record and a wire field class of the same size.
#include <cstddef>

#include "dictionary/QdxData.h"
#include "vorelqdxc/VorelQdxcUserApi.h"

namespace {

constexpr int kApiSlots[] = {
#define VORELQDXC_API_CONTROL(Slot, ...) Slot,
#define VORELQDXC_API_REQUEST(Slot, ...) Slot,
#define VORELQDXC_API_REQUEST2(Slot, ...) Slot,
#include "vorelqdxc/VorelQdxcOperations.def"
};

constexpr int kSpiSlots[] = {
#define VORELQDXC_SPI_CONNECTION(Slot, ...) Slot,
#define VORELQDXC_SPI_ANSWER(Slot, ...) Slot,
#define VORELQDXC_SPI_ERROR_ANSWER(Slot, ...) Slot,
#define VORELQDXC_SPI_NOTICE(Slot, ...) Slot,
#define VORELQDXC_SPI_ERROR_NOTICE(Slot, ...) Slot,
#include "vorelqdxc/VorelQdxcOperations.def"
};

// The package kinds that reach a callback (0: none).
constexpr unsigned int kCallbackTids[] = {
#define VORELQDXC_SPI_CONNECTION(Slot, Name, Parameters, Trigger) Trigger,
#define VORELQDXC_SPI_ANSWER(Slot, Name, Stem, Tid, Handler) Tid,
#define VORELQDXC_SPI_ERROR_ANSWER(Slot, Name, Tid, Handler) Tid,
#define VORELQDXC_SPI_NOTICE(Slot, Name, Stem, Tid, Handler) Tid,
#define VORELQDXC_SPI_ERROR_NOTICE(Slot, Name, Stem, Tid, Handler) Tid,
#include "vorelqdxc/VorelQdxcOperations.def"
};

constexpr unsigned int kRequestTids[] = {
#define VORELQDXC_API_CONTROL(Slot, Name, Result, Parameters, Tid, AnswerTid) Tid,
#define VORELQDXC_API_REQUEST(Slot, Name, Stem, Tid, Route, AnswerTid) Tid,
#define VORELQDXC_API_REQUEST2(Slot, Name, HeaderStem, BodyStem, Tid, Route, AnswerTid) Tid,
#include "vorelqdxc/VorelQdxcOperations.def"
};

enum TRoute { dialog, query, base };

struct TRequestRoute {
  const char* name;
  TRoute route;
};

constexpr TRequestRoute kRequestRoutes[] = {
#define VORELQDXC_API_REQUEST(Slot, Name, Stem, Tid, Route, AnswerTid) {#Name, Route},
#define VORELQDXC_API_REQUEST2(Slot, Name, HeaderStem, BodyStem, Tid, Route, AnswerTid) \
  {#Name, Route},
#include "vorelqdxc/VorelQdxcOperations.def"
};

template <std::size_t N>
constexpr bool RunsFromZero(const int (&slots)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (slots[i] != static_cast<int>(i)) return false;
  }
  return true;
}

template <std::size_t N>
constexpr bool NonZeroAreDistinct(const unsigned int (&tids)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = i + 1; tids[i] != 0 && j < N; ++j) {
      if (tids[i] == tids[j]) return false;
    }
  }
  return true;
}

constexpr bool BeginsWith(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (*text != *prefix) return false;
  }
  return true;
}

// Exactly the operations named ReqQry... take the query route, apart from
// those the implementation base sends its own way.
constexpr bool RoutesFollowNames() {
  for (const TRequestRoute& row : kRequestRoutes) {
    if (row.route != base && (row.route == query) != BeginsWith(row.name, "ReqQry")) return false;
  }
  return true;
}

constexpr int CountRoute(TRoute route) {
  int count = 0;
  for (const TRequestRoute& row : kRequestRoutes) count += row.route == route ? 1 : 0;
  return count;
}

static_assert(sizeof(kApiSlots) / sizeof(int) == 416, "416 operations");
static_assert(RunsFromZero(kApiSlots), "operation slots run 0..415 in order");
static_assert(sizeof(kSpiSlots) / sizeof(int) == 485, "485 callbacks");
static_assert(RunsFromZero(kSpiSlots), "callback slots run 0..484 in order");
static_assert(NonZeroAreDistinct(kCallbackTids), "one callback per package kind");
static_assert(NonZeroAreDistinct(kRequestTids), "one operation per request kind");
static_assert(RoutesFollowNames(), "query route exactly for ReqQry...");
static_assert(CountRoute(dialog) == 266 && CountRoute(query) == 123 && CountRoute(base) == 10,
              "266 dialog, 123 query and 10 base operations");

// Every stem names a public record and a wire field class of the same size.
#define QDXC_STEM_EXISTS(Stem)                                                     \
  static_assert(sizeof(kvq_vemi::CVorelQdxc##Stem##Field) == sizeof(CQDX##Stem##Field), \
                "record and field class of " #Stem);
#define VORELQDXC_API_REQUEST(Slot, Name, Stem, Tid, Route, AnswerTid) QDXC_STEM_EXISTS(Stem)
#define VORELQDXC_API_REQUEST2(Slot, Name, HeaderStem, BodyStem, Tid, Route, AnswerTid) \
  QDXC_STEM_EXISTS(HeaderStem) QDXC_STEM_EXISTS(BodyStem)
#define VORELQDXC_SPI_ANSWER(Slot, Name, Stem, Tid, Handler) QDXC_STEM_EXISTS(Stem)
#define VORELQDXC_SPI_NOTICE(Slot, Name, Stem, Tid, Handler) QDXC_STEM_EXISTS(Stem)
#define VORELQDXC_SPI_ERROR_NOTICE(Slot, Name, Stem, Tid, Handler) QDXC_STEM_EXISTS(Stem)
#include "vorelqdxc/VorelQdxcOperations.def"
#undef QDXC_STEM_EXISTS

// Neither class holds data: an object is its virtual-table pointer.
static_assert(sizeof(CVorelQdxcUserSpi) == sizeof(void*), "callback interface holds no data");
static_assert(sizeof(CVorelQdxcUserApi) == sizeof(void*), "user API interface holds no data");

}  // namespace
