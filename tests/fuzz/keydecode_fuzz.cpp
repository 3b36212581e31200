// Any terminal input, split anywhere: the decoder never fails and every key is a known kind.
#include <cstdlib>
#include <string_view>

#include "console/keydecode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace balanz::console;
  if (size == 0) return 0;
  const bool utf8 = data[0] & 1;
  const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
  KeyDecoder whole(utf8), split(utf8);
  whole.Feed(in, 0);
  whole.Expire(1000);
  // The same bytes in pieces of varying size, with time passing between some of them.
  Millis now = 0;
  std::size_t at = 0, step = 1 + (data[0] >> 4);
  while (at < in.size()) {
    split.Feed(in.substr(at, step), now);
    at += step;
    now += (data[at % size] & 3) == 0 ? kEscTimeoutMs + 1 : 1;
    split.Expire(now);
    step = 1 + (step * 7 + 3) % 9;
  }
  split.Expire(now + 1000);
  for (KeyDecoder* d : {&whole, &split}) {
    while (d->HasEvent()) {
      const InputEvent e = d->Take();
      if (e.type == InputEvent::Type::Key && (e.key == 0 || e.key > 255 || e.key < -255)) std::abort();
      if (e.type == InputEvent::Type::Pasted && (e.key < 32 || e.key == 127 || e.key > 255)) std::abort();
    }
    if (d->Deadline() != -1) std::abort();
  }
  return 0;
}
