/*
 * Performs blocking HTTP GETs through libcurl and checks whether an address is HTTPS or plain HTTP
 * to loopback. Each call creates its own easy handle or URL handle, owned by unique_ptrs with
 * curl's cleanup functions, after a one-time global initialisation. The body streams through
 * `collect` into the answer under a byte limit, and a flag lets the caller tell an overflow apart
 * from other transfer errors.
 */
#include "update/http_get.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "update/update_error.h"

namespace vaelo::update {
namespace {

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringDeleter {
  void operator()(char* s) const { curl_free(s); }
};

struct Sink {
  std::vector<unsigned char>* body;
  std::size_t limit;
  bool overflow = false;
};

// Returning fewer bytes than received makes curl abort the transfer with a write error. With the
// default limit of 1048576, a body at 1048000 that receives a 1000-byte chunk would reach 1049000,
// so the chunk is refused and `overflow` is set.
size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t bytes = size * count;
  if (sink->body->size() + bytes > sink->limit) {
    sink->overflow = true;
    return 0;
  }
  sink->body->insert(sink->body->end(), data, data + bytes);
  return bytes;
}

// curl_global_init must not run on several threads at once; call_once runs it a single time
// whichever thread gets there first.
void initialiseCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string lower(std::string s) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

bool isSecureOrLoopback(std::string_view text) {
  initialiseCurl();
  std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
  // Text curl cannot parse as a URL, or a failure to make the handle, counts as not secure.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) return false;
  char* rawScheme = nullptr;
  char* rawHost = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &rawScheme, 0) != CURLUE_OK) return false;
  std::unique_ptr<char, CurlStringDeleter> scheme(rawScheme);
  if (curl_url_get(url.get(), CURLUPART_HOST, &rawHost, 0) != CURLUE_OK) return false;
  std::unique_ptr<char, CurlStringDeleter> host(rawHost);
  // Scheme and host are lowercased so HTTPS or LOCALHOST in any case still match.
  std::string s = lower(scheme.get()), h = lower(host.get());
  if (s == "https") return true;
  if (s != "http") return false;
  // curl gives an IPv6 host with its brackets, hence the comparison with "[::1]".
  if (h == "localhost" || h == "[::1]") return true;
  in_addr v4{};
  return inet_pton(AF_INET, h.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

HttpAnswer httpGet(const std::string& url, const HttpGetOptions& options) {
  initialiseCurl();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) throw UpdateError("the network library could not start");
  HttpAnswer answer;
  Sink sink{&answer.body, options.maxBytes};
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, options.protocols.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, options.redirectProtocols.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 10L);
  // NOSIGNAL keeps curl from using signals for timeouts, which matters because this runs on a
  // worker thread.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 30L);
  // A transfer that stalls for a minute is given up rather than holding its worker for ever.
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
  // An empty string enables every encoding curl supports, and the write callback receives decoded
  // bytes, so `maxBytes` limits the decoded size.
  curl_easy_setopt(curl.get(), CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "vaelo-updater");
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
  CURLcode code = curl_easy_perform(curl.get());
  // Overflow is checked before `code` because a refused write also makes the transfer fail, and
  // the size message is the more precise one.
  if (sink.overflow) throw UpdateError("the download from " + url + " is larger than expected");
  if (code != CURLE_OK)
    throw UpdateError("the request to " + url + " failed: " + (error[0] ? error : curl_easy_strerror(code)));
  // The status is returned as it is; a 404 or 500 still counts as an answer.
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

}  // namespace vaelo::update
