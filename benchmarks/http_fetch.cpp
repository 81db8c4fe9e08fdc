// http_fetch URL COUNT: requests the URL that many times on one connection and writes the bodies,
// piece by piece, to standard output.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "system/descriptor.h"
#include "webclient/client.h"

namespace {

HRESULT Fetch(VEKHttpClient& client, const char* url, const ZORSysDescriptor& output) {
  HRESULT result = client.Get(url, http::kPersistent, nullptr);
  for (int finished = 0; Succeeded(result) && !finished;) {
    char* piece = nullptr;
    unsigned long length = 0;
    result = client.DownloadEx(http::kOnePiece, &length, &piece, &finished);
    const std::unique_ptr<char[]> owner{piece};
    if (!output.WriteAll(piece, length)) result = kFail;
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return EXIT_FAILURE;
  const ZORSysDescriptor output{STDOUT_FILENO};
  VEKHttpClient client{nullptr, 1, 1};
  for (int count = std::atoi(argv[2]); count > 0; --count) {
    if (const HRESULT result = Fetch(client, argv[1], output); Failed(result)) {
      std::fprintf(stderr, "http_fetch: error %d\n", result);
      return EXIT_FAILURE;
    }
  }
  return EXIT_SUCCESS;
}
