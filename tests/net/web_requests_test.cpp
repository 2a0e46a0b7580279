// Web requests: the response scanner fed in every split, a scripted loopback server for the
// exact request and awkward responses, and a real HTTP server (python3 -m http.server).
#include "net/web_requests.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "files/data_stream.h"
#include "net/sockets.h"
#include "tests/net/net_test_support.h"
#include "tests/support/test_support.h"

// This is passed to posix_spawnp so that python3 inherits the test's environment.
extern char** environ;

namespace vantrel {
namespace {

using test::TemporaryFolder;
using test::freeTcpPort;
using test::readWholeFile;
using test::waitFor;

// webGetToString with its bytes as a std::string.
std::string fetchText(const char* host, const char* path, int port, int maximum, int timeout) {
  StringValue text = webGetToString(host, path, port, maximum, timeout);
  // Building the string from text() and length means the result does not depend on a terminating
  // zero.
  return std::string(text.text(), text.length);
}

// Runs one response through a reader in pieces cut at the given offsets.
std::string bodyOf(const std::string& response, const std::vector<std::size_t>& cuts, int64_t room,
                   bool* headerEnded = nullptr) {
  // room caps the text the reader keeps; see the test where room 11 yields 10 bytes.
  ResponseReader reader(nullptr, room);
  std::size_t start = 0;
  std::vector<std::size_t> ends = cuts;
  // The end of the response is added as the final cut, so the last piece runs to the end; a cut at
  // 0 or at the end gives an empty piece, and take must accept that.
  ends.push_back(response.size());
  for (std::size_t end : ends) {
    EXPECT_TRUE(reader.take(response.data() + start, static_cast<int>(end - start)));
    start = end;
  }
  // inBody turns true only once the empty line that ends the header block has been seen.
  if (headerEnded) *headerEnded = reader.inBody();
  return reader.text();
}

TEST(ResponseReader, HeaderBlockEndsAtTheFirstEmptyLineWhereverThePiecesSplit) {
  struct Case {
    const char* name;
    std::string response;
    std::string body;
  };
  // In "carriage returns inside the run", a line holding only carriage returns counts as empty; in
  // the zero-byte case, a line holding a zero is not empty, so the header block lasts until the
  // blank line after X.
  const Case cases[] = {
      {"CR LF lines", "HTTP/1.0 200 OK\r\nA: b\r\n\r\nbody\r\n\r\nmore", "body\r\n\r\nmore"},
      {"bare line feeds", "HTTP/1.0 200 OK\nA: b\n\nbody", "body"},
      {"mixed ends", "HTTP/1.0 200 OK\r\nA: b\n\r\nbody", "body"},
      {"carriage returns inside the run", "H\n\r\r\nbody", "body"},
      {"empty body", "HTTP/1.0 204 No Content\r\n\r\n", ""},
      {"a zero byte breaks the run", std::string("H\n\0\nX\n\nbody", 12), "body"},
  };
  for (const Case& c : cases) {
    // The single cut moves through every offset, including 0 and the full size, which give an
    // empty first or last piece.
    for (std::size_t cut = 0; cut <= c.response.size(); ++cut) {
      EXPECT_EQ(bodyOf(c.response, {cut}, 1000), c.body) << c.name << ", cut at " << cut;
    }
    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < c.response.size(); ++i) everyByte.push_back(i);
    EXPECT_EQ(bodyOf(c.response, everyByte, 1000), c.body) << c.name << ", one byte per read";
  }
}

TEST(ResponseReader, WithoutAnEmptyLineEverythingIsHeader) {
  bool ended = true;
  // With no blank line there is no body, whatever the pieces hold.
  EXPECT_EQ(bodyOf("HTTP/1.0 200 OK\r\nA: b\r\nno blank line", {5, 20}, 1000, &ended), "");
  EXPECT_FALSE(ended);
}

TEST(ResponseReader, TextStopsAtItsRoomAndAtAZeroByte) {
  std::string response = "H\r\n\r\n" + std::string(100, 'x');
  // Room 11 yields 10 bytes of text, and textFinished turns true as soon as those are filled.
  ResponseReader limited(nullptr, 11);
  EXPECT_TRUE(limited.take(response.data(), static_cast<int>(response.size())));
  EXPECT_EQ(limited.text(), std::string(10, 'x'));
  EXPECT_TRUE(limited.textFinished());

  // With room 1 no text byte fits, so the text is finished before anything is taken.
  ResponseReader none(nullptr, 1);
  EXPECT_TRUE(none.textFinished()) << "no room: the text is finished from the start";

  std::string zero = std::string("H\n\nab\0cd", 8);
  ResponseReader stopped(nullptr, 100);
  // The first 5 bytes reach "ab" and stop short of the zero, so the text is not yet finished.
  EXPECT_TRUE(stopped.take(zero.data(), 5));
  EXPECT_FALSE(stopped.textFinished());
  // The zero in the second piece ends the text, and "cd" is never added.
  EXPECT_TRUE(stopped.take(zero.data() + 5, 3));
  EXPECT_EQ(stopped.text(), "ab");
  EXPECT_TRUE(stopped.textFinished());
}

TEST(WebRequestText, IsTheExactGetRequest) {
  // The path is sent as given, the Host line has no space after its colon, and the request uses
  // HTTP/1.0.
  EXPECT_EQ(webRequestText("example.org", "/a%20b?c=1"),
            "GET /a%20b?c=1 HTTP/1.0\r\nHost:example.org\r\nAccept: */*\r\nUser-Agent: Vantrel\r\n\r\n");
}

// A loopback server for one connection: it records the request, then sends the chunks of
// its script and closes, unless told to hold the connection open.
class ScriptedServer {
 public:
  // Port 0 lets the OS pick the port, and the thread starts serving at once, so a client may
  // connect at any time after construction.
  explicit ScriptedServer(std::vector<std::string> chunks, bool holdOpen = false)
      : chunks_(std::move(chunks)), holdOpen_(holdOpen) {
    initNetwork();
    listener_ = tcpListen(0);
    port_ = remotePort(listener_);
    thread_ = std::thread([this] { serve(); });
  }
  ~ScriptedServer() {
    // Setting release_ before joining ends serve's waits early; without it the destructor would
    // block until those waits run out.
    release_ = true;
    thread_.join();
    closeSocket(listener_);
    shutdownNetwork();
  }
  int port() const { return port_; }
  std::string request() const { return request_; }
  bool requestComplete() const { return requestDone_; }
  void release() { release_ = true; }

 private:
  void serve() {
    int ip;
    int connection = -1;
    // Acceptance is retried until a client comes or release_ is set; if no connection was made,
    // serve returns without sending anything.
    if (!waitFor([&] { return (connection = tcpAccept(listener_, ip)) >= 0 || release_; })) return;
    if (connection < 0) return;
    std::string got;
    // Reading goes on until the blank line that ends the request, and on timeout whatever arrived
    // is still recorded.
    waitFor([&] {
      StringValue piece;
      if (socketReceive(connection, piece, 4096) > 0) got.append(piece.text(), piece.length);
      return got.find("\r\n\r\n") != std::string::npos || release_;
    });
    request_ = got;
    requestDone_ = true;
    for (const std::string& chunk : chunks_) {
      sendAll(connection, chunk.data(), static_cast<int>(chunk.size()));
      // Give the client a chance to read each piece on its own; the result must not depend on it.
      threadSleep(20);
    }
    // With holdOpen the connection stays open after the script, for up to 60 s, until release is
    // called.
    if (holdOpen_) waitFor([&] { return release_.load(); }, 60000);
    closeSocket(connection);
  }

  std::vector<std::string> chunks_;
  bool holdOpen_;
  int listener_;
  int port_;
  std::string request_;
  std::atomic<bool> requestDone_{false};
  std::atomic<bool> release_{false};
  std::thread thread_;
};

TEST(WebGet, SendsTheExactRequestAndReturnsTheBodyAfterASplitHeaderBlock) {
  // The header block is split across chunks, with its empty line arriving alone in a chunk of its
  // own.
  ScriptedServer server({"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n", "\r\n", "hello ", "world"});
  std::string body = fetchText("127.0.0.1", "/path/to?x=1", server.port(), 100, 2000);
  EXPECT_EQ(body, "hello world");
  EXPECT_EQ(server.request(),
            "GET /path/to?x=1 HTTP/1.0\r\nHost:127.0.0.1\r\nAccept: */*\r\nUser-Agent: Vantrel\r\n\r\n");
}

TEST(WebGet, BareLineFeedsEndTheHeaderBlock) {
  ScriptedServer server({"HTTP/1.0 200 OK\nServer: x\n", "\nbody\nline"});
  EXPECT_EQ(fetchText("127.0.0.1", "/", server.port(), 100, 2000), "body\nline");
}

TEST(WebGet, AnErrorStatusStillDeliversItsPage) {
  ScriptedServer server({"HTTP/1.0 404 Not Found\r\n\r\nmissing"});
  TemporaryFolder folder;
  // A 404 still returns 1, because the status line is not checked.
  EXPECT_EQ(webGetToFile("127.0.0.1", "/nothing", server.port(), folder.file("page").c_str(), 2000), 1);
  EXPECT_EQ(readWholeFile(folder.file("page")), "missing");
}

TEST(WebGet, AZeroByteEndsTheTextButTheFileKeepsEveryByte) {
  std::string body("ab\0cd", 5);
  {
    ScriptedServer server({"HTTP/1.0 200 OK\r\n\r\n" + body});
    // The text stops at the zero, while the file in the second half keeps all 5 bytes.
    EXPECT_EQ(fetchText("127.0.0.1", "/", server.port(), 100, 2000), "ab");
  }
  ScriptedServer server({"HTTP/1.0 200 OK\r\n\r\n" + body});
  TemporaryFolder folder;
  EXPECT_EQ(webGetToFile("127.0.0.1", "/", server.port(), folder.file("out.bin").c_str(), 2000), 1);
  EXPECT_EQ(readWholeFile(folder.file("out.bin")), body);
}

TEST(WebGet, TheTextStopsWhenCompleteWithoutWaitingForTheRest) {
  // The server holds the connection open after the body: only a call that stops once its
  // text is complete (at its maximum, or at a zero byte) returns before the server lets go.
  ScriptedServer server({"HTTP/1.0 200 OK\r\n\r\n" + std::string(100, 'z')}, true);
  // Maximum 10 gives exactly 10 bytes of the 100 the server sent.
  EXPECT_EQ(fetchText("127.0.0.1", "/", server.port(), 10, 2000), std::string(10, 'z'));
  server.release();
  ScriptedServer zero({"HTTP/1.0 200 OK\r\n\r\n" + std::string("ab\0cd", 5)}, true);
  EXPECT_EQ(fetchText("127.0.0.1", "/", zero.port(), 100, 2000), "ab");
  zero.release();
}

// Whatever the server sends after the first empty line is the body, exactly as sent and up
// to the close: no chunked decoding, no Content-Length, no redirects, no interim responses.
TEST(WebGet, EverythingAfterTheHeaderBlockIsTheBodyUntilTheServerCloses) {
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::string body;
  } cases[] = {
      {"chunked transfer coding",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "5\r\nhello\r\n", "0\r\n\r\n"},
       "5\r\nhello\r\n0\r\n\r\n"},
      {"Content-Length shorter than the body", {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhello"}, "hello"},
      {"Content-Length longer than the body", {"HTTP/1.0 200 OK\r\nContent-Length: 900\r\n\r\nhel", "lo"},
       "hello"},
      {"a redirect", {"HTTP/1.0 302 Found\r\nLocation: /elsewhere\r\n\r\nmoved"}, "moved"},
      {"an interim response", {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\nbody"},
       "HTTP/1.1 200 OK\r\n\r\nbody"},
      {"carriage returns inside the empty line", {"HTTP/1.0 200 OK\r\r\n\r\r\nx\r\n"}, "x\r\n"},
      {"no empty line before the close", {"HTTP/1.0 200 OK\r\nServer: x\r\n"}, ""},
      {"nothing at all", {}, ""},
  };
  TemporaryFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      ScriptedServer server(c.chunks);
      EXPECT_EQ(fetchText("127.0.0.1", "/", server.port(), 1000, 2000), c.body);
    }
    ScriptedServer server(c.chunks);
    EXPECT_EQ(webGetToFile("127.0.0.1", "/", server.port(), folder.file("body").c_str(), 2000), 1);
    EXPECT_EQ(readWholeFile(folder.file("body")), c.body);
  }
}

TEST(WebGet, ASilentServerKeepsTheCallWaitingUntilItCloses) {
  ScriptedServer server({}, true);
  TemporaryFolder folder;
  // -1 marks that webGetToFile has not returned yet.
  std::atomic<int> result{-1};
  std::thread caller([&] {
    result = webGetToFile("127.0.0.1", "/", server.port(), folder.file("silent").c_str(), 2000);
  });
  ASSERT_TRUE(waitFor([&] { return server.requestComplete(); }));
  // The call has sent its request and is reading; it must still be waiting a while later.
  EXPECT_FALSE(waitFor([&] { return result != -1; }, 300));
  server.release();
  caller.join();
  // The close with no bytes sent still counts as a complete response, and the file is left empty.
  EXPECT_EQ(result, 1) << "a closed connection completes the response";
  EXPECT_EQ(readWholeFile(folder.file("silent")), "");
}

TEST(WebGet, FailuresReturnNothingAndKeepTheSocketError) {
  // Nothing listens on this port, so the connect is refused.
  int port = freeTcpPort();
  EXPECT_EQ(fetchText("127.0.0.1", "/", port, 100, 2000), "");
  int refused = lastSocketError();
  EXPECT_NE(refused, 0) << "the connect error survives the network shutdown";
  // The rfind at position 0 checks that the text starts with the error number followed by a space.
  EXPECT_EQ(std::string(socketErrorText().text()).rfind(std::to_string(refused) + " ", 0), 0u);

  TemporaryFolder folder;
  EXPECT_EQ(webGetToFile("127.0.0.1", "/", port, folder.file("x").c_str(), 2000), 0);
  EXPECT_TRUE(test::fileExists(folder.file("x"))) << "the file was created before the connect";

  static const char block[] = "data";
  // memoryName names a block of memory, which webGetToFile refuses as a target.
  StringValue memory = memoryName(block, 4);
  EXPECT_EQ(webGetToFile("127.0.0.1", "/", port, memory, 2000), 0) << "memory names cannot be written";
  // The folder does not exist, so the file cannot be created and the call returns 0.
  EXPECT_EQ(webGetToFile("127.0.0.1", "/", port, folder.file("no/such/folder/x").c_str(), 2000), 0);
}

// A body the file cannot take fails the request, and socketErrorText then says why (the
// file's error), not what the last read on the socket happened to leave behind.
TEST(WebGet, ABodyTheFileCannotTakeFailsWithTheFilesError) {
  ScriptedServer server({"HTTP/1.0 200 OK\r\n\r\n" + std::string(5000, 'b')});
  TemporaryFolder folder;
  struct rlimit before;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit small = before;
  small.rlim_cur = 1000;
  // SIGXFSZ is ignored before the limit is lowered, so a write past 1000 bytes fails with EFBIG
  // instead of killing the test process.
  void (*previous)(int) = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int result = webGetToFile("127.0.0.1", "/", server.port(), folder.file("body").c_str(), 2000);
  // The error and its text are captured before the limits are restored, and the checks run only
  // afterwards, so a failing expectation cannot leave the limits lowered.
  const int error = lastSocketError();
  const std::string text = socketErrorText().text();
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, previous);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(text, std::to_string(EFBIG) + " " + std::strerror(EFBIG));
  // The file holds exactly the 1000 bytes the limit allowed.
  EXPECT_EQ(readWholeFile(folder.file("body")), std::string(1000, 'b')) << "the file keeps what it took";
}

// python3 -m http.server on a free loopback port, in its own folder; stopped at the end.
class PythonHttpServer {
 public:
  // freeTcpPort picks a port and then releases it, so that python3 can bind it.
  explicit PythonHttpServer(const std::string& folder) : port_(freeTcpPort()) {
    std::string portText = std::to_string(port_);
    std::vector<std::string> arguments = {"python3", "-m", "http.server", portText, "--bind", "127.0.0.1",
                                          "--directory", folder};
    std::vector<char*> argv;
    // argv points into arguments, which outlives the posix_spawnp call.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The server's stdout and stderr go to /dev/null so that its log stays out of the test output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // If the spawn fails, pid_ stays 0, and both ready() and the destructor take that to mean
    // there is no server.
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~PythonHttpServer() {
    // SIGTERM stops the server, and waitpid then reaps the child so it does not linger.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  int port() const { return port_; }
  // Polls until the server accepts connections (bounded).
  bool ready() {
    if (pid_ <= 0) return false;
    // The readiness probe tries 200 ms connects for up to 20 s.
    return waitFor([&] {
      int probe = tcpConnect("127.0.0.1", port_, 200);
      if (probe < 0) return false;
      closeSocket(probe);
      return true;
    }, 20000);
  }

 private:
  int port_;
  pid_t pid_ = 0;
};

TEST(WebGet, FetchesFilesFromARealHttpServer) {
  // The test is skipped when python3 or its http.server module is missing.
  if (std::system("python3 -c 'import http.server' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  TemporaryFolder served;
  std::string binary;
  // (i * 7) % 256 cycles through all 256 byte values, since 7 and 256 share no factor, so the file
  // includes zero bytes.
  for (int i = 0; i < 70000; ++i) binary.push_back(static_cast<char>((i * 7) % 256));
  test::writeWholeFile(served.file("data.bin"), binary);
  test::writeWholeFile(served.file("hello.txt"), "Hello from the server\n");
  // initNetwork must come before ready() calls tcpConnect, and it is paired with the
  // shutdownNetwork at the end of the test.
  initNetwork();
  PythonHttpServer server(served.path());
  ASSERT_TRUE(server.ready()) << "the HTTP server did not come up";

  TemporaryFolder folder;
  EXPECT_EQ(webGetToFile("127.0.0.1", "/data.bin", server.port(), folder.file("copy.bin").c_str(), 5000), 1);
  EXPECT_EQ(readWholeFile(folder.file("copy.bin")), binary) << "the whole body, zero bytes included";
  EXPECT_EQ(fetchText("127.0.0.1", "/hello.txt", server.port(), 1000, 5000), "Hello from the server\n");
  // Maximum 5 yields the first five characters of the file.
  EXPECT_EQ(fetchText("127.0.0.1", "/hello.txt", server.port(), 5, 5000), "Hello");
  std::string missing = fetchText("127.0.0.1", "/missing", server.port(), 4000, 5000);
  // The server's 404 error page comes back as the body.
  EXPECT_NE(missing.find("404"), std::string::npos) << "the error page is the body: " << missing;
  shutdownNetwork();
}

}  // namespace
}  // namespace vantrel
