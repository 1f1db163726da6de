// Document resolution over a small fixture table, and the embedded table against the
// interface build it was made from.
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "documents/content_coding.h"
#include "documents/document_bodies.h"
#include "documents/document_table.h"
#include "documents/document_type.h"
#include "documents/resolve_document.h"

using namespace vaelo::host;

namespace {

std::string brotli(const std::string& bytes) {
  // Compresses at quality 5. The buffer is sized by BrotliEncoderMaxCompressedSize plus 16 spare
  // bytes; size goes in as the capacity, comes back as the written length, and the string is cut
  // to it.
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                        reinterpret_cast<const uint8_t*>(bytes.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// Holds the compressed bytes the table's views point into.
struct Fixture {
  // All three string vectors are filled before any Document is made, because each Document refers
  // into paths and stored. Adding to the vectors afterwards could move those strings.
  std::vector<std::string> paths, bodies, stored;
  std::vector<Document> documents;
  DocumentTable table;

  explicit Fixture(std::vector<std::pair<std::string, std::string>> files) {
    // Sorting by path hands the table its documents in path order, the order the embedded table is
    // checked to keep.
    std::sort(files.begin(), files.end());
    for (auto& [path, body] : files) {
      paths.push_back(path);
      bodies.push_back(body);
      stored.push_back(brotli(body));
    }
    for (std::size_t i = 0; i < paths.size(); ++i)
      documents.push_back({paths[i], documentType(paths[i]), stored[i], bodies[i].size(), ""});
    table = DocumentTable(documents);
  }
};

// Built once on first use and shared by every test in this file; it includes a directory index
// under /docs and a name with a space, reached through %20.
const Fixture& site() {
  static const Fixture f({
      {"/index.html", "<!doctype html><title>vaelo</title>"},
      {"/calendar.html", "<!doctype html><title>vaelo calendar</title>"},
      {"/assets/main-Dhtm8b4x.js", "console.log('main')"},
      {"/assets/ui-bits-B4xRx_qn.css", "body{margin:0}"},
      {"/docs/index.html", "docs home"},
      {"/a b.js", "spaced"},
  });
  return f;
}

}  // namespace

TEST(ResolveDocument, FindsTheDocumentForEachRequestPath) {
  struct Case {
    const char* path;
    const char* expected;
  };
  // Escapes decode in either hex case, a missing leading slash is tolerated, and a directory
  // resolves to its index.html. Dot segments are not collapsed, so "/assets/../calendar.html"
  // falls back to the start page rather than reaching the calendar.
  const Case cases[] = {
      {"/index.html", "/index.html"},
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index", "/index.html"},
      {"/index.html/", "/index.html"},
      {"/calendar", "/calendar.html"},
      {"/calendar.html", "/calendar.html"},
      {"/calendar/", "/calendar.html"},
      {"/assets/main-Dhtm8b4x.js", "/assets/main-Dhtm8b4x.js"},
      {"/assets/main%2DDhtm8b4x.js", "/assets/main-Dhtm8b4x.js"},
      {"/assets/main%2dDhtm8b4x.js", "/assets/main-Dhtm8b4x.js"},
      {"/assets/ui-bits-B4xRx_qn.css", "/assets/ui-bits-B4xRx_qn.css"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/a%20b.js", "/a b.js"},
      {"assets/main-Dhtm8b4x.js", "/assets/main-Dhtm8b4x.js"},  // no leading "/"
      // Names of no document fall back to the start page.
      {"/nothing/here", "/index.html"},
      {"/assets/", "/index.html"},
      {"//", "/index.html"},
      {"/../calendar.html", "/index.html"},
      {"/assets/../calendar.html", "/index.html"},
      {"/%2e%2e/%2e%2e/etc/passwd", "/index.html"},
      {"/%", "/index.html"},
      {"/%zz%4", "/index.html"},
      {"/calendar%00.html", "/index.html"},
      {"/INDEX.HTML", "/index.html"},
  };
  for (const auto& c : cases) {
    // Never null here, because the fixture holds /index.html for every fallback.
    const Document* d = findDocument(site().table, c.path);
    ASSERT_NE(d, nullptr) << c.path;
    EXPECT_EQ(d->path, c.expected) << "request path " << c.path;
  }
}

TEST(ResolveDocument, DecompressesAndTypesTheDocument) {
  // resolveDocument gives the decompressed bytes together with the matched document, whose type
  // comes from documentType.
  auto css = resolveDocument(site().table, "/assets/ui-bits-B4xRx_qn.css");
  ASSERT_TRUE(css);
  EXPECT_EQ(css->bytes, "body{margin:0}");
  EXPECT_EQ(css->document->type, "text/css");
  auto page = resolveDocument(site().table, "/calendar");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->bytes, "<!doctype html><title>vaelo calendar</title>");
  EXPECT_EQ(page->document->type, "text/html");
  EXPECT_EQ(resolveDocument(site().table, "/assets/main-Dhtm8b4x.js")->document->type, "text/javascript");
}

TEST(ResolveDocument, FindsNothingWithoutAStartPage) {
  // Without /index.html there is nothing to fall back to, so unknown names and "/" give nothing
  // while an exact name still resolves.
  Fixture noStart(std::vector<std::pair<std::string, std::string>>{{"/calendar.html", "c"}});
  EXPECT_FALSE(resolveDocument(noStart.table, "/nothing"));
  EXPECT_FALSE(resolveDocument(noStart.table, "/"));
  EXPECT_TRUE(resolveDocument(noStart.table, "/calendar"));
}

TEST(ResolveDocument, RefusesCorruptStoredBytes) {
  // The stored bytes are not Brotli, so decompression fails and resolution gives nothing rather
  // than wrong bytes.
  Document broken{"/index.html", "text/html", "not brotli at all", 40, ""};
  DocumentTable table(std::span<const Document>(&broken, 1));
  EXPECT_FALSE(resolveDocument(table, "/"));
}

TEST(AcceptsBrotli, ReadsTheAcceptEncodingValue) {
  struct Case {
    const char* value;
    bool brotli;
  };
  // Codings match case-insensitively as whole tokens with spaces trimmed, and any positive q
  // accepts. q=0 in any spelling refuses, an explicit br entry outweighs the wildcard either way,
  // and a q that does not parse refuses.
  const Case cases[] = {
      {"br", true},
      {"gzip, deflate, br, zstd", true},  // what WebKitGTK sends
      {"BR", true},
      {" gzip ,br ", true},
      {"br;q=0.5", true},
      {"br; Q=0.001", true},
      {"*", true},
      {"gzip, *;q=0.1", true},
      {"", false},
      {"gzip, deflate", false},
      {"identity", false},
      {"br;q=0", false},
      {"br;q=0.000", false},
      {"br ; q=0, *", false},  // refused by name, whatever the wildcard says
      {"*;q=0", false},
      {"*;q=0, br", true},
      {"brotli", false},
      {"xbr, br-x", false},
      {"br;q=nonsense", false},
  };
  for (const auto& c : cases) EXPECT_EQ(acceptsBrotli(c.value), c.brotli) << '"' << c.value << '"';
}

TEST(DocumentBodies, KeepsOneDecompressedCopyAndPassesBrotliThrough) {
  // The second argument turns Brotli pass-through on.
  DocumentBodies bodies(site().table, true);
  auto br = bodies.find("/calendar", true);
  ASSERT_TRUE(br);
  EXPECT_TRUE(br->brotli);
  // Equal data pointers show the answer is a view of the stored compressed bytes.
  EXPECT_EQ(br->bytes.data(), br->document->compressed.data());  // the stored bytes, not a copy
  auto plain = bodies.find("/calendar", false);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->brotli);
  EXPECT_EQ(plain->bytes, "<!doctype html><title>vaelo calendar</title>");
  // The same pointer under a second name of the same document shows the decompressed copy is made
  // once and then kept.
  EXPECT_EQ(bodies.find("/calendar.html", false)->bytes.data(), plain->bytes.data());  // made once

  DocumentBodies off(site().table, false);
  // With pass-through off, a client that accepts br still gets plain bytes.
  auto forced = off.find("/calendar", true);
  ASSERT_TRUE(forced);
  EXPECT_FALSE(forced->brotli);
  EXPECT_EQ(forced->bytes, plain->bytes);

  Document broken{"/index.html", "text/html", "not brotli at all", 40, ""};
  DocumentTable table(std::span<const Document>(&broken, 1));
  DocumentBodies corrupt(table, true);
  EXPECT_FALSE(corrupt.find("/", false));
  // A second call after a failed decompression fails again instead of returning a kept result.
  EXPECT_FALSE(corrupt.find("/", false));
}

TEST(PercentDecode, DecodesValidEscapesAndKeepsTheRest) {
  // Invalid or truncated escapes stay as written, and %00 becomes a NUL inside the string.
  // Decoding is a single pass, so "%252D" gives "%2D" and not "-".
  EXPECT_EQ(percentDecode("%41%62c"), "Abc");
  EXPECT_EQ(percentDecode("100%"), "100%");
  EXPECT_EQ(percentDecode("%4"), "%4");
  EXPECT_EQ(percentDecode("%g1%%41"), "%g1%A");
  EXPECT_EQ(percentDecode("a%00b"), std::string("a\0b", 3));
  EXPECT_EQ(percentDecode("%252D"), "%2D");  // decoded once only
}

TEST(DocumentType, FollowsTheExtension) {
  EXPECT_EQ(documentType("/index.html"), "text/html");
  EXPECT_EQ(documentType("/assets/a-1.js"), "text/javascript");
  EXPECT_EQ(documentType("/assets/a-1.css"), "text/css");
  EXPECT_EQ(documentType("/icon.svg"), "image/svg+xml");
  EXPECT_EQ(documentType("/a.png"), "image/png");
  EXPECT_EQ(documentType("/f.woff2"), "font/woff2");
  EXPECT_EQ(documentType("/m.json"), "application/json");
  EXPECT_EQ(documentType("/e.wasm"), "application/wasm");
  // The dot is in a directory name and the file itself has no extension, so the fallback type
  // applies.
  EXPECT_EQ(documentType("/assets.d/README"), "application/octet-stream");
}

// The table compiled into the program holds every file of the interface build, byte
// for byte, with the expected types and script digests.
TEST(EmbeddedDocuments, EqualTheInterfaceBuildOutput) {
  namespace fs = std::filesystem;
  fs::path out = VAELO_UI_OUT;
  ASSERT_TRUE(fs::is_directory(out)) << out;
  const DocumentTable& table = embeddedDocuments();
  std::size_t files = 0;
  // Each regular file under the build output is looked up by its "/"-rooted path with forward
  // slashes.
  for (const auto& item : fs::recursive_directory_iterator(out)) {
    if (!item.is_regular_file()) continue;
    ++files;
    std::string path = "/" + fs::relative(item.path(), out).generic_string();
    std::ifstream in(item.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const Document* d = table.find(path);
    ASSERT_NE(d, nullptr) << path;
    auto decompressed = decompressDocument(*d);
    ASSERT_TRUE(decompressed) << path;
    EXPECT_TRUE(*decompressed == bytes.str()) << path << " differs from the build output";
    EXPECT_EQ(d->type, documentType(path));
    if (d->type == "text/javascript") {
      // 53 is 8 for the "'sha256-" prefix, plus 44 for the base64 of a 32-byte SHA-256 digest,
      // plus 1 for the closing quote.
      EXPECT_EQ(d->sourceExpression.size(), 53u) << path;
      EXPECT_EQ(d->sourceExpression.substr(0, 8), "'sha256-");
    }
  }
  // Since every file was found, equal counts mean the table holds no document beyond the build
  // output.
  EXPECT_EQ(files, table.documents().size());
  EXPECT_TRUE(table.find("/index.html"));
  EXPECT_TRUE(table.find("/calendar.html"));
  EXPECT_TRUE(std::is_sorted(table.documents().begin(), table.documents().end(),
                             [](const Document& a, const Document& b) { return a.path < b.path; }));
}
