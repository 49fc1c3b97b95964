// The two ways a test asks a web server for a page: a FastCGI client of
// the smallest kind (one request per connection, as a web server in front
// of php-fpm sends it) and a plain HTTP/1.0 GET for PHP's built-in server.
// Every wait is bounded.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::e2e {

using Params = std::vector<std::pair<std::string, std::string>>;

// One request in flight: sent whole when it is made, its answer read by
// finish(), so a test can play the IDE meanwhile.
class WebRequest {
 public:
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;
  ~WebRequest();

  // A FastCGI responder request with these parameters and `body` as its
  // standard input, to php-fpm on 127.0.0.1 or on the IPv4 address `host`.
  static WebRequest fastCgi(std::uint16_t port, const Params& params, const std::string& body = {});
  static WebRequest fastCgiAt(const std::string& host, std::uint16_t port, const Params& params,
                              const std::string& body = {});
  // GET `path` over HTTP/1.0; `headers` are whole header lines, each ending
  // in "\r\n" ("Cookie: a=b\r\n").
  static WebRequest http(std::uint16_t port, const std::string& path, const std::string& headers = {});

  WebRequest(WebRequest&& other) noexcept;

  // Reads the answer to its end (FastCGI: the end-request record; HTTP: the
  // close) and closes the connection: true when it came whole within
  // `timeoutMs`.
  bool finish(int timeoutMs);
  // The page after its headers.
  std::string body() const;
  const std::string& response() const { return out_; }  // headers and page
  const std::string& errors() const { return err_; }    // FastCGI error stream

 private:
  explicit WebRequest(bool fastCgi) : fastCgi_(fastCgi) {}
  void connectTo(const std::string& host, std::uint16_t port);
  void sendAll(const std::string& data);
  bool read(int timeoutMs);
  bool takeRecords();  // FastCGI: moves whole records out of raw_; true at the end

  bool fastCgi_;
  int fd_ = -1;
  std::string raw_;
  std::string out_;
  std::string err_;
};

}  // namespace vantrel::e2e
