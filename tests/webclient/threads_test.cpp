#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>

#include "tests/webclient/receiver.h"
#include "tests/webclient/server.h"
#include "webclient/results.h"

namespace test {
namespace {

void Site(const Request& request, Peer& peer) {
  static const std::string large = Answer(200, Noise(4'000'000));
  const std::string& target = request.target;
  if (request.head.starts_with("HEAD")) {
    peer.Send("HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n");
  } else if (target == "/large") {
    peer.Send(large);
  } else if (target == "/stalled") {
    peer.Send("HTTP/1.1 200 OK\r\n\r\nbeginning");
  } else if (target == "/moved") {
    peer.Send(Redirect("/"));
  } else if (target == "/dead") {
    peer.Send(Redirect("http://127.0.0.1:1/"));
  } else {
    peer.Send(target == "/" ? Answer(200, "page" + request.body) : Answer(404, "missing"));
  }
}

class Threads : public testing::Test {
 protected:
  Threads() { setenv("ZORSysMaxHTTPConnectionNumber", "1", 1); }

  HRESULT Begin(VEKHttpClient& client, const char* path) {
    return client.Get(server_.Url(path).c_str(), 0, nullptr);
  }

  const Server server_{Site};
};

struct Sender : Receiver {
  bool IsSendCallBackCapable() override { return true; }
  bool IsChunkSend() override { return in_chunks; }
  HRESULT SendCallBack(int, sendInfo* info) override {
    const std::string_view rest = std::string_view{text}.substr(info->total);
    info->length = in_chunks ? std::min<std::size_t>(rest.size(), 2) : rest.size();
    info->data = rest.empty() ? nullptr : rest.data();
    return kOk;
  }

  std::string text;
  bool in_chunks = false;
};

TEST_F(Threads, ComeBackFromEveryKindOfRequest) {
  const auto count_descriptors = [] {
    return std::ranges::distance(std::filesystem::directory_iterator{"/proc/self/fd"});
  };
  const auto before = count_descriptors();
  Receiver receiver;
  Client client;
  for (int round = 0; round < 15; ++round) {
    ASSERT_EQ(client.Fetch(server_.Url("/moved")).body, "page");
    ASSERT_EQ(Begin(client, "/missing"), -404);
    ASSERT_EQ(Begin(client, "/dead"), http::kDisconnected);
    ASSERT_EQ(client.Head64(server_.Url().c_str()), kOk);
    ASSERT_EQ(Begin(client, "/stalled"), kOk);
    ASSERT_EQ(client.OpenRequest("GET", server_.Url().c_str(), 0, nullptr), kOk);
    ASSERT_EQ(Begin(client, "/large"), kOk);
    ASSERT_EQ(client.Cancel(), kOk);
    ASSERT_EQ(client.TakeBody().code, http::kNoData);
    Client{}.OpenRequest("GET", server_.Url().c_str(), 0, nullptr);

    client.SetAsyncObject(&receiver);
    ASSERT_EQ(Begin(client, "/dead"), http::kDisconnected);
    ASSERT_EQ(receiver.Next().last.status, http::kDisconnected);
    ASSERT_EQ(Begin(client, "/moved"), kOk);
    ASSERT_EQ(receiver.Next().body, "page");
    ASSERT_EQ(Begin(client, "/stalled"), kOk);
    client.Cancel();
    client.SetAsyncObject(nullptr);
    ASSERT_FALSE(receiver.HasEnded());
  }
  // The server's ends of the last few connections may still be open.
  EXPECT_LT(count_descriptors(), before + 15);
}

TEST_F(Threads, AreNotTiedUpByABodyThatNobodyReads) {
  Client idle, busy;
  ASSERT_EQ(Begin(idle, "/large"), kOk);
  EXPECT_EQ(busy.Fetch(server_.Url()).body, "page");
  EXPECT_TRUE(idle.TakePieces().body == Noise(4'000'000));
}

TEST_F(Threads, CancelStopsOnlyOnesOwnRequest) {
  Client former, current;
  ASSERT_EQ(Begin(former, "/large"), kOk);
  ASSERT_EQ(former.TakeBody().code, kOk);
  ASSERT_EQ(Begin(current, "/large"), kOk);
  former.Cancel();
  EXPECT_EQ(current.TakeBody().body.size(), 4'000'000u);
}

TEST_F(Threads, CancelFromAnotherThreadIsNotTheEndOfTheBody) {
  Client client;
  auto result =
      std::async(std::launch::async, [&] { return client.Fetch(server_.Url("/stalled")); });
  while (server_.requests().empty()) std::this_thread::yield();
  client.Cancel();
  EXPECT_LT(result.get().code, 0);
  EXPECT_EQ(client.Fetch(server_.Url()).body, "page");
}

TEST_F(Threads, SendForACapableObject) {
  const auto sender = http::Reference<Sender>::Adopt(new Sender);
  Client client;
  client.SetAsyncObject(sender.get());
  sender->text = "12345";
  for (const bool in_chunks : {false, true}) {
    sender->in_chunks = in_chunks;
    ASSERT_EQ(client.Post(server_.Url("/moved").c_str(), 0, kFormatText, nullptr), kOk);
    const Receiver::Response response = sender->Next();
    EXPECT_EQ(response.body, "page12345");
    EXPECT_EQ(response.last.total, 9u);
    EXPECT_EQ(server_.requests().back().Has("chunked"), in_chunks);
  }

  sender->text.clear();
  sender->in_chunks = false;
  ASSERT_EQ(client.Head64(server_.Url().c_str()), kOk);
  EXPECT_EQ(sender->Next().last.content_length, 1234u);
  ASSERT_EQ(Begin(client, "/dead"), kOk);
  EXPECT_EQ(sender->Next().last.status, http::kDisconnected);
}

TEST_F(Threads, TellACapableObjectOfARefusalAndForgetItOnceItIsGone) {
  const auto sender = http::Reference<Sender>::Adopt(new Sender);
  Client client;
  client.SetAsyncObject(sender.get());
  for (const char* path : {"/missing", "/moved"}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(Begin(client, "/missing"), kOk);
    const Receiver::Response refused = sender->Next();
    EXPECT_EQ(refused.last.status, -404);
    EXPECT_EQ(refused.body, "");
    ASSERT_EQ(Begin(client, path), kOk);
    sender->Next();
  }
  const std::size_t sent = server_.requests().size();
  struct stat64 record {};
  record.st_size = 7;
  EXPECT_EQ(client.Head64(server_.Url().c_str(), &record), http::kUnsupported);
  EXPECT_EQ(record.st_size, 0);
  EXPECT_EQ(server_.requests().size(), sent);

  client.SetAsyncObject(nullptr);
  const Result plain = client.Fetch(server_.Url("/missing"));
  EXPECT_EQ(plain.code, -404);
  EXPECT_EQ(plain.body, "");
  ASSERT_EQ(client.Head64(server_.Url().c_str(), &record), kOk);
  EXPECT_EQ(record.st_size, 1234);
}

TEST_F(Threads, TellACallbackOfARefusalAndGiveItTheErrorBodyOnlyWhenAsked) {
  Receiver receiver;
  Client client;
  client.SetAsyncObject(&receiver);
  ASSERT_EQ(Begin(client, "/missing"), -404);
  const Receiver::Response refused = receiver.Next();
  EXPECT_EQ(refused.last.status, -404);
  EXPECT_EQ(refused.body, "");

  ASSERT_EQ(client.Set(VEKHTTP_KEEP_ERROR_BODY, 1), kOk);
  ASSERT_EQ(Begin(client, "/missing"), -404);
  EXPECT_EQ(receiver.Next().body, "missing");
  client.SetAsyncObject(nullptr);
  EXPECT_EQ(client.Fetch(server_.Url()).body, "page");
}

TEST_F(Threads, FinishARequestWhoseClientHasGone) {
  const auto sender = http::Reference<Sender>::Adopt(new Sender);
  {
    Client client;
    client.SetAsyncObject(sender.get());
    ASSERT_EQ(Begin(client, "/large"), kOk);
  }
  EXPECT_EQ(sender->Next().body.size(), 4'000'000u);
}

TEST_F(Threads, LetACallbackStartTheNextRequest) {
  struct Chaining : Sender {
    HRESULT ReceiveCallBack(int, receiveInfo* info) override {
      if (info->data || !next) return Sender::ReceiveCallBack(0, info);
      std::exchange(next, nullptr)();
      return kOk;
    }
    std::function<void()> next;
  };
  const auto chaining = http::Reference<Chaining>::Adopt(new Chaining);
  Client client;
  std::promise<void> first_returned, second_returned;
  chaining->next = [&] {
    first_returned.get_future().wait();
    Begin(client, "/moved");
    second_returned.set_value();
  };
  client.SetAsyncObject(chaining.get());
  Begin(client, "/");
  first_returned.set_value();
  second_returned.get_future().wait();
  EXPECT_EQ(chaining->Next().body, "pagepage");
}

TEST_F(Threads, DropTheDownloadWhenTheReceiverRefusesIt) {
  VEKHttpAsyncObject deaf;
  Client client;
  client.SetAsyncObject(&deaf);
  ASSERT_EQ(Begin(client, "/large"), kOk);
  client.SetAsyncObject(nullptr);
  EXPECT_EQ(client.Fetch(server_.Url()).body, "page");
}

TEST_F(Threads, ReportToThePerformanceCallback) {
  struct Log : ZORSysHTTPPerfInfoCB {
    void BeforeWrite(long) override { events += '<'; }
    void AfterWrite(long) override { events += '>'; }
    void BeforeRead(long) override { events += '('; }
    void AfterRead(long) override { events += ')'; }
    void DownloadDone(long, int, int) override { events += '.'; }
    std::string events;
  } log;
  Client client;
  ASSERT_EQ(client.SetOptions(VEKHTTP_OPTION_SET_PERFO_CALLBACK, &log, sizeof(void*)), kOk);
  ASSERT_EQ(client.Submit(server_.Url(), "x").code, kOk);
  EXPECT_EQ(log.events, "<>().");
}

}  // namespace
}  // namespace test
