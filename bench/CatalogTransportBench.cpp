// The catalog migration of N parts at internet distance: the loopback
// catalog service behind a relay that holds every byte a fixed time each
// way (a round trip of 50 ms unless told), over HTTP and over HTTPS (TLS 1.3
// and TLS 1.2, with a certificate the benchmark makes and trusts for
// itself), against its floor: the same requests replayed through one
// libcurl handle that keeps its connection; and the same requests through
// the program's transport alone, without the copy's own work (reading the
// answers, writing the rows). Each side runs on a thread of its own, as a
// run does on its worker, and each round another side runs first. Prints
// the time per part of each side, of it the side's own work (the time from
// an answer to its next request, as the relay sees it), its connections
// and TLS handshakes, and the median ratios: the program to the floor's
// waits plus the program's own work (what the transport costs), the
// program to the floor, and the transport alone to the floor.
// Usage: catalog_transport_bench [parts=200] [round-trip-ms=50] [rounds=3]
// Needs root (its trust is a private view of the CA bundle).
#include <curl/curl.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchRounds.h"
#include "DelayRelay.h"
#include "PrivateTrust.h"
#include "catalog/CatalogFixture.h"
#include "catalog/PCLMigrationManager.h"
#include "catalog/ZipFixture.h"
#include "db/Query.h"
#include "engine/EngineHarness.h"
#include "services/soap/HttpTransport.h"
#include "statements/uSQLUtils.h"
#include "support/services/FakeCatalogService.h"
#include "support/services/ServiceTypes.h"
#include "support/vaults/SampleVault.h"

using namespace movrano;
using namespace movrano::testing;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kSession = "SESSION-BENCH";

std::string Guid(unsigned block, int part) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-5D2E-4F8B-A1C3-%012X}", block, part);
  return text;
}

// A part as a catalog answers for it: the manufacturer item, one supplier
// item, its history and three price breaks (six rows).
CatalogRecord Part(int i) {
  const std::string item = Guid(0x7C0A0000, i), sitem = Guid(0x7C0B0000, i);
  const std::string history = Guid(0x7C0C0000, i), number = "RC0603FR-07" + std::to_string(i);
  std::vector<CatalogRecord> prices;
  for (const char* quantity : {"1", "100", "5000"})
    prices.push_back(
        MakeCatalogRecord("CAT_SItemPricing", Guid(0x7C0D0000 + std::stoi(quantity), i))
            .Set("SItemHistoryGUID", history)
            .Set("BreakQuantity", quantity)
            .Set("Price", "0.0133"));
  return MakeCatalogRecord("CAT_MItem", item, number)
      .Set("Name", number)
      .Set("SKU", number)
      .Set("Description", "RES SMD 10K OHM 1% 1/10W 0603")
      .Set("URL", "https://yageo.example/" + number)
      .Set("MItemCategoryGUID", "")
      .Array("SItems", {MakeCatalogRecord("CAT_SItem", sitem, "DK-" + number)
                            .Set("SKU", "311-" + number)
                            .Set("Description", "RES 10K OHM 1% 1/10W 0603")
                            .Set("URL", "")
                            .Set("ImageURL", "")
                            .Set("MItemGUID", item)
                            .Set("SItemCategoryGUID", "")
                            .Set("PricingLastCheckedAt", "2023-01-15T06:00:00.000Z")
                            .Array("SItemHistory", {MakeCatalogRecord("CAT_SItemHistory", history)
                                                        .Set("SItemGUID", sitem)
                                                        .Set("AvailableQuantity", "1250000")
                                                        .Set("Currency", "EUR")
                                                        .Array("SItemPricing", prices)})});
}

// Runs `work` on a thread of its own and hands back what it raised.
void OnItsOwnThread(const std::function<void()>& work) {
  std::exception_ptr failure;
  std::thread([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
  }).join();
  if (failure) std::rethrow_exception(failure);
}

struct Side {
  double msPerPart = 0;
  double ownMsPerPart = 0;  // of it, the client's own work between answer and request
  size_t connections = 0, handshakes = 0;
};

// One way to reach the service: the service, the relay before it, and a
// vault whose archives list the parts.
class Path {
 public:
  Path(LoopbackOptions options, std::chrono::microseconds oneWay, int parts)
      : parts_(parts), service_(std::move(options)), relay_(service_.Server().Port(), oneWay) {
    ServeSampleCatalog(service_);
    std::vector<std::string> guids;
    for (int i = 0; i < parts; ++i) {
      service_.AddFullItem(Part(i));
      guids.push_back(Guid(0x7C0A0000, i));
    }
    // The first component's archive lists every part, the others none.
    const std::unique_ptr<db::Query> components = CreateQuery(*dest_, "sql_mitems_select");
    components->open();
    for (bool first = true; !components->eof(); components->next(), first = false) {
      const std::string hrid = components->fieldByName("HRID").asString();
      WriteZip(vault_.fileStorageFolder() + "ItemRevisions/" + hrid + "/" + hrid + ".zip",
               {{"Revision.ini", PartGuidListIni(first ? guids : std::vector<std::string>{})}});
    }
    std::string url = service_.Url();
    url.replace(url.rfind(':') + 1, std::to_string(service_.Server().Port()).size(),
                std::to_string(relay_.port()));
    endpoint_ = url;
  }

  // The program's catalog copy into an empty catalog.
  Side program() {
    dest_->startTransaction();
    for (auto t = CatalogTables().rbegin(); t != CatalogTables().rend(); ++t)
      dest_->executeDirect("delete from " + *t);
    dest_->commit();
    const Counts before = start();
    double seconds = 0;
    OnItsOwnThread([&] {
      TPCLMigrationManager manager(*dest_, nullptr, vault_.fileStorageFolder(), kSession,
                                   endpoint_);
      manager.GetPCLGUIDs();
      const Clock::time_point start = Clock::now();
      manager.CopyPCLData();
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
    });
    if (CountRows(*dest_, "CAT_MITEM") != parts_ + 0) throw std::runtime_error("parts missing");
    if (requests_.empty()) requests_ = service_.Server().Requests();
    return side(before, seconds);
  }

  // The program's requests again, each through a new transport of the
  // program, as its clients make them.
  Side transport() {
    const Counts before = start();
    double seconds = 0;
    OnItsOwnThread([&] {
      const Clock::time_point start = Clock::now();
      for (const ReceivedRequest& r : requests_) {
        soap::HttpTransport http;
        if (http.Post(endpoint_, r.soapAction, r.xml).status != 200)
          throw std::runtime_error("transport replay");
      }
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
    });
    return side(before, seconds);
  }

  // The program's requests again, through one handle that keeps its
  // connection.
  Side floor() {
    const Counts before = start();
    double seconds = 0;
    OnItsOwnThread([&] {
      std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
      curl_easy_setopt(easy.get(), CURLOPT_URL, endpoint_.c_str());
      curl_easy_setopt(easy.get(), CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
      curl_easy_setopt(
          easy.get(), CURLOPT_WRITEFUNCTION,
          +[](char*, size_t size, size_t count, void*) { return size * count; });
      const Clock::time_point start = Clock::now();
      for (const ReceivedRequest& r : requests_) {
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
        headers = curl_slist_append(headers, ("SOAPAction: \"" + r.soapAction + "\"").c_str());
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, r.xml.c_str());
        const CURLcode rc = curl_easy_perform(easy.get());
        curl_slist_free_all(headers);
        long status = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
        if (rc != CURLE_OK || status != 200)
          throw std::runtime_error(std::string("replay: ") + curl_easy_strerror(rc));
      }
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
    });
    return side(before, seconds);
  }

 private:
  struct Counts {
    size_t connections, handshakes;
  };
  Counts counts() const { return {relay_.connectionsTaken(), service_.Server().TlsHandshakes()}; }
  Counts start() {
    relay_.takeClientTime();
    return counts();
  }
  Side side(const Counts& before, double seconds) {
    const double own = relay_.takeClientTime().count();
    const Counts after = counts();
    return {seconds * 1000 / parts_, own * 1000 / parts_, after.connections - before.connections,
            after.handshakes - before.handshakes};
  }

  int parts_;
  SampleVault vault_{VaultEdition::Server, SampleContent(PartCatalog::Empty)};
  std::unique_ptr<db::Connection> dest_ = vault_.connect();
  FakeCatalogService service_;
  bench::DelayRelay relay_;
  std::string endpoint_;
  std::vector<ReceivedRequest> requests_;
};

void Measure(const char* name, LoopbackOptions options, std::chrono::microseconds oneWay, int parts,
             int rounds) {
  std::printf("\n%s, %d parts, round trip %.0f ms\n", name, parts, 2 * oneWay.count() / 1000.0);
  Path path(std::move(options), oneWay, parts);
  const std::vector<std::pair<const char*, Side (Path::*)()>> sides = {
      {"program", &Path::program},
      {"its transport alone", &Path::transport},
      {"kept connection", &Path::floor}};
  std::vector<std::vector<double>> times(sides.size());
  std::vector<double> own, ratios, rawRatios, transportRatios;
  for (int round = 0; round < rounds; ++round) {
    // Each side leads in turn; the program first in the first round, whose
    // requests the others replay.
    std::vector<Side> results(sides.size());
    for (size_t k = 0; k < sides.size(); ++k) {
      const size_t i = (k + round) % sides.size();
      results[i] = (path.*sides[i].second)();
    }
    std::printf("  round %d:", round + 1);
    for (size_t i = 0; i < sides.size(); ++i) {
      times[i].push_back(results[i].msPerPart);
      std::printf("%s %s %.2f ms a part (own work %.2f), %zu connections, %zu TLS handshakes",
                  i ? " |" : "", sides[i].first, results[i].msPerPart, results[i].ownMsPerPart,
                  results[i].connections, results[i].handshakes);
    }
    const Side &program = results[0], &transport = results[1], &kept = results[2];
    own.push_back(program.ownMsPerPart);
    // The floor's waits for the service, and the program's own work.
    ratios.push_back(program.msPerPart /
                     (kept.msPerPart - kept.ownMsPerPart + program.ownMsPerPart));
    rawRatios.push_back(program.msPerPart / kept.msPerPart);
    transportRatios.push_back(transport.msPerPart / kept.msPerPart);
    std::printf("\n");
  }
  std::printf(
      "  medians: program %.2f (own work %.2f), its transport alone %.2f, kept connection "
      "%.2f ms a part\n",
      bench::Median(times[0]), bench::Median(own), bench::Median(times[1]),
      bench::Median(times[2]));
  std::printf(
      "  ratio program / (kept connection's waits + the program's own work): %.3f "
      "(goal <= 1.1)\n",
      bench::Median(ratios));
  std::printf(
      "  ratio program / kept connection: %.3f; its transport alone / kept connection: "
      "%.3f\n",
      bench::Median(rawRatios), bench::Median(transportRatios));
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int parts = argc > 1 ? std::atoi(argv[1]) : 200;
  const double roundTripMs = argc > 2 ? std::atof(argv[2]) : 50;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  try {
    const bench::PrivateTrust trust;  // before any thread
    RegisterServiceTypesOnce();
    const DeployedStatements statements;
    const auto oneWay = std::chrono::microseconds(static_cast<long>(roundTripMs * 500));
    LoopbackOptions tls{"127.0.0.1", trust.certificateFile(), trust.privateKeyFile()};
    Measure("HTTP", {}, oneWay, parts, rounds);
    Measure("HTTPS (TLS 1.3)", tls, oneWay, parts, rounds);
    tls.tlsMaxVersion = TLS1_2_VERSION;
    Measure("HTTPS (TLS 1.2)", tls, oneWay, parts, rounds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "catalog_transport_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
