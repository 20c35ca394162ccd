// A stand-in for the external RCP converter library, built as a shared
// library for the tests. It exports the converter's four functions by name:
// a buffer that starts with an RCP magic converts into a one-track Standard
// MIDI File whose track name tells the kind argument ("converted kind 2");
// a buffer containing "FAIL" (or too short) fails with handle 0. Three more
// exports let a test see what the reader did with it.

#include <cstdint>
#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace {

struct Result {
  std::vector<unsigned char> smf;
};

std::list<Result>& results() {
  static std::list<Result> r;
  return r;
}

int g_calls = 0;
int g_last_kind = -1;

void be32(std::vector<unsigned char>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
}

std::vector<unsigned char> make_smf(int kind) {
  const std::string name = "converted kind " + std::to_string(kind);
  std::vector<unsigned char> track = {0x00, 0xFF, 0x03, static_cast<unsigned char>(name.size())};
  track.insert(track.end(), name.begin(), name.end());
  const unsigned char notes[] = {0x00, 0x90, 0x3C, 0x64, 0x60, 0x80,
                                 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  track.insert(track.end(), std::begin(notes), std::end(notes));
  std::vector<unsigned char> out = {'M', 'T', 'h', 'd'};
  be32(out, 6);
  const unsigned char header[] = {0, 0, 0, 1, 0, 96};
  out.insert(out.end(), std::begin(header), std::end(header));
  out.insert(out.end(), {'M', 'T', 'r', 'k'});
  be32(out, static_cast<uint32_t>(track.size()));
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* rcpcvConvertFileFromBuffer(const void* data, long size,
                                                                        int kind, int, int, int,
                                                                        int) {
  ++g_calls;
  g_last_kind = kind;
  if (data == nullptr || size < 4) return nullptr;
  const std::string bytes(static_cast<const char*>(data), static_cast<size_t>(size));
  if (bytes.find("FAIL") != std::string::npos) return nullptr;
  if (bytes.rfind("RCM-", 0) != 0 && bytes.rfind("COME", 0) != 0) return nullptr;
  results().push_back(Result{make_smf(kind)});
  return &results().back();
}

__attribute__((visibility("default"))) long rcpcvGetSMFLength(void* handle) {
  return static_cast<long>(static_cast<Result*>(handle)->smf.size());
}

__attribute__((visibility("default"))) const void* rcpcvGetSMF(void* handle) {
  return static_cast<Result*>(handle)->smf.data();
}

__attribute__((visibility("default"))) void rcpcvDeleteObject(void* handle) {
  results().remove_if([handle](const Result& r) { return &r == handle; });
}

__attribute__((visibility("default"))) int rcpcvStandinCalls() { return g_calls; }
__attribute__((visibility("default"))) int rcpcvStandinLastKind() { return g_last_kind; }
__attribute__((visibility("default"))) int rcpcvStandinLiveObjects() {
  return static_cast<int>(results().size());
}

}  // extern "C"
