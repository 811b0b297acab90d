#include "link/peer_owner.hpp"

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/tcp_table.hpp"
#include "base/threads.hpp"

namespace lt {

namespace {

std::optional<uid_t> owner_of(const SocketLookup& found) {
  if (found.kind == SocketLookup::Kind::Found)
    return found.uid;
  return std::nullopt; // no such client, one still unaccepted or already closed, or no answer
}

struct Question {
  SocketEnds client; // the peer's socket: local end the peer, remote end us
  PeerOwnerDone done;
};

// The thread that reads the tables: it takes every question waiting, reads both tables once for
// all of them and answers each, then takes the questions that came meanwhile. Started the first
// time it is needed (never on a kernel with TCP diagnostics) and kept until the process ends.
class TableReader {
public:
  void ask(Question question) {
    {
      std::lock_guard lock(mutex_);
      waiting_.push_back(std::move(question));
      if (!started_) {
        started_ = true;
        start_host_thread([this] { run(); });
      }
    }
    wake_.notify_one();
  }

private:
  [[noreturn]] void run() {
    for (;;) {
      std::vector<Question> batch;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !waiting_.empty(); });
        batch.swap(waiting_);
      }
      std::vector<SocketEnds> ends;
      ends.reserve(batch.size());
      for (const Question& q : batch)
        ends.push_back(q.client);
      const std::vector<SocketLookup> found = tcp_sockets_in_tables(ends);
      for (std::size_t i = 0; i < batch.size(); ++i)
        batch[i].done(owner_of(found[i]));
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Question> waiting_;
  bool started_ = false;
};

TableReader& table_reader() {
  static auto* reader = new TableReader; // its thread runs until the process ends
  return *reader;
}

} // namespace

void ask_peer_owner(Ipv4Endpoint peer, Ipv4Endpoint us, PeerOwnerDone done) {
  const SocketLookup found = tcp_socket_facing(us, peer);
  if (found.kind != SocketLookup::Kind::Unavailable)
    return done(owner_of(found));
  table_reader().ask(Question{SocketEnds{peer, us}, std::move(done)});
}

std::optional<uid_t> loopback_peer_owner(Ipv4Endpoint peer, Ipv4Endpoint us) {
  auto answer = std::make_shared<std::promise<std::optional<uid_t>>>();
  std::future<std::optional<uid_t>> answered = answer->get_future();
  ask_peer_owner(peer, us, [answer](std::optional<uid_t> owner) { answer->set_value(owner); });
  return answered.get();
}

} // namespace lt
