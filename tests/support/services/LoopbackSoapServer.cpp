/*
 * Runs an httplib server, plain or TLS, on a free port of a loopback address for tests, listening
 * in its own thread. Each POST becomes a ReceivedRequest: handle strips the SOAPAction's quotes,
 * parses the envelope, records the request, applies any failure set for that action or for the
 * empty action, which matches all, and then lets the handler write the body of the answer. Stalls
 * and trickles wait on mutex_ and the stopped_ condition, shared with Stop, which sets stopping_
 * to end them early, stops the server, shuts down its connections and joins the thread.
 */
#include "support/services/LoopbackSoapServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <limits>

#include "services/soap/Envelope.h"
#include "services/soap/Errors.h"
#include "support/platform/Waits.h"

namespace movrano::testing {

using soap::FirstChildElement;
using soap::LocalName;
using soap::NextElement;

namespace {

// httplib's pool of handler threads, counting the connections handed to it.
class CountingPool final : public httplib::ThreadPool {
 public:
  // taken is the server's own counter and must outlive the pool; each connection httplib hands
  // over is counted before it is queued.
  explicit CountingPool(std::atomic<size_t>& taken)
      : ThreadPool(CPPHTTPLIB_THREAD_POOL_COUNT), taken_(taken) {}
  void enqueue(std::function<void()> fn) override {
    ++taken_;
    ThreadPool::enqueue(std::move(fn));
  }

 private:
  std::atomic<size_t>& taken_;
};

// An empty certificate file selects plain HTTP. A tlsMaxVersion of 0 leaves the highest protocol
// version alone; one that OpenSSL refuses, or certificate and key files it cannot load, throw.
std::unique_ptr<httplib::Server> MakeServer(const LoopbackOptions& options) {
  if (options.certificateFile.empty()) return std::make_unique<httplib::Server>();
  auto server = std::make_unique<httplib::SSLServer>(options.certificateFile.c_str(),
                                                     options.privateKeyFile.c_str());
  if (!server->is_valid() ||
      (options.tlsMaxVersion &&
       !SSL_CTX_set_max_proto_version(server->ssl_context(), options.tlsMaxVersion)))
    throw std::runtime_error("The loopback SOAP server cannot set up TLS");
  return server;
}

// httplib hands its connections to its threads and offers no way to close
// them: this finds the server's ends among the process's descriptors, the
// sockets bound to its address that have a peer (the listener has none),
// and shuts them down, which ends the threads that wait on them. A client
// port other than 0 picks the one connection from that port.
void ShutDownConnections(const std::string& host, int port, int clientPort = 0) {
  in_addr address{};
  ::inet_pton(AF_INET, host.c_str(), &address);
  // Descriptors that are not IPv4 sockets on this address and port fail getsockname or the size,
  // family and address checks and are skipped. Sockets are shut down, not closed, so each
  // descriptor stays with the httplib thread that owns it, which then sees its connection end.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    sockaddr_in local{}, peer{};
    socklen_t size = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
        size != sizeof local || local.sin_family != AF_INET ||
        local.sin_addr.s_addr != address.s_addr || ntohs(local.sin_port) != port)
      continue;
    size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0 &&
        (clientPort == 0 || ntohs(peer.sin_port) == clientPort))
      ::shutdown(fd, SHUT_RDWR);
  }
}

}  // namespace

LoopbackSoapServer::LoopbackSoapServer(Handler handler, LoopbackOptions options)
    : handler_(std::move(handler)), options_(std::move(options)), server_(MakeServer(options_)) {
  server_->new_task_queue = [this] { return new CountingPool(taken_); };
  // Answers go out at once on a kept connection, not after the client's
  // delayed acknowledgement; and connections stay as long as a web server
  // keeps them, for any number of requests.
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_max_count(std::numeric_limits<size_t>::max());
  server_->set_keep_alive_timeout(120);
  // Copies what the checks and tests need from the HTTP request; the client's port lets a Drop
  // failure shut down just this connection.
  server_->Post("/", [this](const httplib::Request& req, httplib::Response& res) {
    ReceivedRequest r;
    r.target = req.target;
    r.soapAction = req.get_header_value("SOAPAction");
    r.contentType = req.get_header_value("Content-Type");
    r.acceptEncoding = req.get_header_value("Accept-Encoding");
    r.xml = req.body;
    r.clientPort = req.remote_port;
    Answer a = handle(std::move(r));
    res.status = a.status;
    const char* type = "text/xml; charset=utf-8";
    // Shared by the content providers, which may outlive this call.
    const auto body = std::make_shared<const std::string>(std::move(a.body));
    // Sends one byte per interval: httplib calls the provider again at the next offset until the
    // body is done. Returning false, when Stop wakes the wait or the trickle time, counted from
    // when the answer was ready, is over, cuts the response short.
    if (a.trickle.count() > 0) {
      const auto end = std::chrono::steady_clock::now() + a.trickleLasting;
      return res.set_content_provider(
          body->size(), type,
          [this, body, every = a.trickle, end](size_t offset, size_t, httplib::DataSink& sink) {
            std::unique_lock lock(mutex_);
            if (stopped_.wait_for(lock, every, [this] { return stopping_; }) ||
                std::chrono::steady_clock::now() >= end)
              return false;
            lock.unlock();
            return sink.write(body->data() + offset, 1);
          });
    }
    if (a.stallHalfWay.count() > 0)
      return res.set_content_provider(
          body->size(), type,
          [this, body, stall = a.stallHalfWay](size_t, size_t, httplib::DataSink& sink) {
            // Sends the first half, for a 101-byte body the first 50 bytes, then waits out the
            // stall or a stop.
            sink.write(body->data(), body->size() / 2);
            std::unique_lock lock(mutex_);
            stopped_.wait_for(lock, stall, [this] { return stopping_; });
            return false;  // the rest never comes
          });
    // The server compresses a body it is given whole when the request
    // accepts it, and leaves one from a content provider as it is.
    if (!a.raw || body->empty()) return res.set_content(*body, type);
    // Raw answers go through a provider so their bytes arrive exactly as given, with any
    // Content-Encoding the failure names; an empty raw body goes out whole.
    if (!a.contentEncoding.empty()) res.set_header("Content-Encoding", a.contentEncoding);
    res.set_content_provider(body->size(), type,
                             [body](size_t offset, size_t length, httplib::DataSink& sink) {
                               return sink.write(body->data() + offset, length);
                             });
  });
  // bind_to_any_port answers the chosen port, or a negative value when it cannot bind.
  port_ = server_->bind_to_any_port(options_.host);
  if (port_ <= 0) throw std::runtime_error("The loopback SOAP server cannot bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() is ignored by a server that is not running yet.
  WaitUntil([this] { return server_->is_running(); }, "the loopback SOAP server to listen",
            std::chrono::seconds(30), std::chrono::milliseconds(1));
}

LoopbackSoapServer::~LoopbackSoapServer() {
  Stop();
}

void LoopbackSoapServer::Stop() {
  if (!thread_.joinable()) return;  // stopped already: its port may be another's now
  {
    // stopping_ changes under the mutex so a waiter cannot test it and then miss the notification;
    // waking the stalls and trickles before stopping lets their handler threads finish.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  server_->stop();
  // The threads that keep idle connections would wait out their keep-alive time.
  DropConnections();
  thread_.join();
}

void LoopbackSoapServer::DropConnections() {
  ShutDownConnections(options_.host, port_);
}

// Counts the TLS handshakes the server's context completed; a plain server answers 0.
size_t LoopbackSoapServer::TlsHandshakes() const {
  const auto* tls = dynamic_cast<const httplib::SSLServer*>(server_.get());
  return tls ? static_cast<size_t>(SSL_CTX_sess_accept_good(tls->ssl_context())) : 0;
}

std::string LoopbackSoapServer::Url() const {
  const char* scheme = options_.certificateFile.empty() ? "http" : "https";
  return std::string(scheme) + "://" + options_.host + ":" + std::to_string(port_) + "/?cls=soap";
}

std::vector<ReceivedRequest> LoopbackSoapServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Compares with the action as handle recorded it, its quotes removed.
size_t LoopbackSoapServer::CountOf(const std::string& soapAction) const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const ReceivedRequest& r : requests_)
    n += r.soapAction == soapAction;
  return n;
}

void LoopbackSoapServer::FailNext(const std::string& soapAction, Failure failure) {
  std::lock_guard lock(mutex_);
  once_.emplace(soapAction, std::move(failure));
}

// Replaces any lasting failure already set for this action.
void LoopbackSoapServer::FailAlways(const std::string& soapAction, Failure failure) {
  std::lock_guard lock(mutex_);
  always_.insert_or_assign(soapAction, std::move(failure));
}

// Looks first at the action itself, then at the empty action that stands for any; at each, a
// one-time failure is consumed before a lasting one, which is copied and stays.
std::optional<Failure> LoopbackSoapServer::takeFailure(const std::string& action) {
  std::lock_guard lock(mutex_);
  for (const std::string& key : {action, std::string()}) {
    if (auto it = once_.find(key); it != once_.end()) {
      Failure f = std::move(it->second);
      once_.erase(it);
      return f;
    }
    if (auto it = always_.find(key); it != always_.end()) return it->second;
  }
  return std::nullopt;
}

LoopbackSoapServer::Answer LoopbackSoapServer::handle(ReceivedRequest r) {
  std::string& action = r.soapAction;  // without its quotes
  if (action.size() >= 2 && action.front() == '"' && action.back() == '"')
    action = action.substr(1, action.size() - 2);

  // A request whose XML fails to parse, or whose Body holds no element, is still recorded and then
  // answered with status 400. Only the first element in Body counts; headers are gathered from
  // every Header element.
  std::optional<soap::XmlDocument> doc;
  soap::XmlNode body;
  try {
    doc.emplace(soap::XmlDocument::Parse(r.xml));
    const soap::XmlNode envelope = doc->Root();
    for (soap::XmlNode part = FirstChildElement(envelope); part; part = NextElement(part)) {
      if (soap::Is(part, soap::kSoapEnvelopeNamespace, "Header"))
        for (soap::XmlNode h = FirstChildElement(part); h; h = NextElement(h))
          r.headers.push_back(
              {std::string(h.Namespace()), std::string(LocalName(h)), soap::TextOf(h)});
      if (soap::Is(part, soap::kSoapEnvelopeNamespace, "Body")) body = FirstChildElement(part);
    }
  } catch (const soap::ESOAPMessageError&) {
  }
  if (body) {
    r.bodyNs = body.Namespace();
    r.bodyName = LocalName(body);
    for (soap::XmlNode c = FirstChildElement(body); c; c = NextElement(c))
      r.bodyChildren.emplace_back(LocalName(c));
  }
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(r);
  }
  if (!body) return {400, FaultEnvelope({"SOAP-ENV:Client", "The request is not a SOAP message"})};

  std::optional<Failure> f = takeFailure(r.soapAction);
  if (f) {
    switch (f->kind) {
      case Failure::Kind::Fault:
        return {500, FaultEnvelope({"SOAP-ENV:Server", f->text})};
      case Failure::Kind::Raw:
        return {f->status, std::move(f->text), true, std::move(f->contentEncoding)};
      // The stall only delays: after it, or after a stop, the normal answer follows.
      case Failure::Kind::Stall: {
        std::unique_lock lock(mutex_);
        stopped_.wait_for(lock, f->stall, [this] { return stopping_; });
        break;
      }
      // Shuts down only this client's connection, found by its port, so the empty 500 answer never
      // reaches it.
      case Failure::Kind::Drop:
        ShutDownConnections(options_.host, port_, r.clientPort);
        return {500, {}};
      // These shape how the normal answer is sent, so they are applied once the handler has
      // written it.
      case Failure::Kind::StallHalfWay:
      case Failure::Kind::Trickle:
        break;
    }
  }
  // The handler runs outside mutex_, so it can take its own locks. A SoapFault it throws becomes
  // status 500 with the handler's own fault code, while an injected Fault always uses
  // SOAP-ENV:Server.
  try {
    Answer a{200, AnswerEnvelope([&](soap::XmlWriter& w) { handler_(r, body, w); })};
    if (f && f->kind == Failure::Kind::StallHalfWay) a.stallHalfWay = f->stall;
    if (f && f->kind == Failure::Kind::Trickle) a.trickle = f->stall, a.trickleLasting = f->lasting;
    return a;
  } catch (const SoapFault& fault) {
    return {500, FaultEnvelope(fault)};
  }
}

std::string AnswerEnvelope(const std::function<void(soap::XmlWriter&)>& writeBody) {
  soap::XmlWriter w;
  w.Start("SOAP-ENV:Envelope");
  w.Attribute("xmlns:SOAP-ENV", soap::kSoapEnvelopeNamespace);
  // The xsi prefix is declared for handlers that send nil elements.
  w.Attribute("xmlns:xsi", soap::kXmlSchemaInstanceNamespace);
  w.Start("SOAP-ENV:Body");
  writeBody(w);
  w.End();
  w.End();
  return w.Finish();
}

std::string FaultEnvelope(const SoapFault& fault) {
  return AnswerEnvelope([&](soap::XmlWriter& w) {
    w.Start("SOAP-ENV:Fault");
    w.Element("faultcode", fault.code);
    w.Element("faultstring", fault.text);
    w.End();
  });
}

std::string ChildText(soap::XmlNode parent, const char* name) {
  return soap::TextOf(soap::ChildNamed(parent, name));
}

// Texts of the list's element children, in order.
std::vector<std::string> ChildTexts(soap::XmlNode list) {
  std::vector<std::string> texts;
  for (soap::XmlNode item = FirstChildElement(list); item; item = NextElement(item))
    texts.push_back(soap::TextOf(item));
  return texts;
}

}  // namespace movrano::testing
