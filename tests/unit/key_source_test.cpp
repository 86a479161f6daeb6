// KeyScriptReader: a key script read as keys are wanted. From a pipe, only what has arrived is
// looked at unless the caller waits; a fault further on shows when it is reached; a regular file
// is checked whole beforehand without taking its keys; the length limit ends a stream that
// never gives a key.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/frontends/headless/key_source.h"

namespace {

using platform::KeyScriptFault;
using platform::KeyScriptReader;

class Pipe {
 public:
  Pipe() {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    read_ = fds[0];
    write_ = fds[1];
  }
  ~Pipe() {
    CloseWriter();
    CloseReader();
  }
  void CloseReader() {
    if (read_ >= 0) ::close(read_);
    read_ = -1;
  }
  int ReadEnd() const { return read_; }
  void Write(const std::string& s) const { ASSERT_EQ(::write(write_, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  void CloseWriter() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
  }
  int WriteEnd() const { return write_; }

 private:
  int read_ = -1, write_ = -1;
};

char Ch(const platform::ScriptKey* k) { return k ? static_cast<char>(k->key.ch) : '?'; }

TEST(KeyScriptReader, FromAPipeGivesWhatHasArrivedWithoutWaiting) {
  Pipe pipe;
  KeyScriptReader reader(pipe.ReadEnd(), "pipe");
  EXPECT_EQ(reader.Peek(false), nullptr);
  EXPECT_FALSE(reader.Ended());

  pipe.Write("a<Ent");
  EXPECT_EQ(Ch(reader.Peek(false)), 'a');
  EXPECT_EQ(Ch(reader.Peek(false)), 'a') << "a look does not take the key";
  reader.Take();
  EXPECT_EQ(reader.Peek(false), nullptr) << "half a key name is no key yet";

  pipe.Write("er><at 5>");
  const platform::ScriptKey* enter = reader.Peek(false);
  ASSERT_NE(enter, nullptr);
  EXPECT_EQ(enter->key.ch, 13);
  EXPECT_EQ(enter->written, "<Enter>");
  reader.Take();
  EXPECT_EQ(reader.Peek(false), nullptr) << "<at 5> waits for its key";

  pipe.Write("\xC3");  // half of é
  EXPECT_EQ(reader.Peek(false), nullptr);
  pipe.Write("\xA9");
  const platform::ScriptKey* e = reader.Peek(false);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->key.ch, 0x82);
  EXPECT_EQ(e->atRetrace, 5u);
  reader.Take();

  pipe.CloseWriter();
  EXPECT_EQ(reader.Peek(false), nullptr);
  EXPECT_TRUE(reader.Ended());
}

TEST(KeyScriptReader, WaitingForAKeyReadsUntilItComes) {
  Pipe pipe;
  KeyScriptReader reader(pipe.ReadEnd(), "pipe");
  std::thread producer([&pipe] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pipe.Write("<Es");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pipe.Write("c>");
  });
  const platform::ScriptKey* k = reader.Peek(true);
  producer.join();
  EXPECT_EQ(Ch(k), 27);
}

TEST(KeyScriptReader, AFaultInAStreamShowsWhenReached) {
  Pipe pipe;
  KeyScriptReader reader(pipe.ReadEnd(), "pipe");
  pipe.Write("ab<Foo>c");
  EXPECT_EQ(reader.CheckAhead(), "") << "a pipe is not read ahead";
  EXPECT_EQ(Ch(reader.Peek(true)), 'a');
  reader.Take();
  EXPECT_EQ(Ch(reader.Peek(true)), 'b');
  reader.Take();
  try {
    reader.Peek(true);
    FAIL() << "the unknown key name was taken";
  } catch (const KeyScriptFault& f) {
    EXPECT_NE(f.message.find("(pipe)"), std::string::npos) << f.message;
    EXPECT_NE(f.message.find("'<Foo>' at byte 2"), std::string::npos) << f.message;
  }
}

TEST(KeyScriptReader, ARegularFileIsCheckedWholeFromWhereItStands) {
  char name[] = "/tmp/keyscript-XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ::unlink(name);
  const std::string script = "xxab<Enter><Nope>";
  ASSERT_EQ(::write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
  ::lseek(fd, 2, SEEK_SET);  // what was read before the script starts is not the script's
  KeyScriptReader reader(fd, "keys.txt");
  const std::string fault = reader.CheckAhead();
  EXPECT_NE(fault.find("(keys.txt)"), std::string::npos) << fault;
  EXPECT_NE(fault.find("'<Nope>' at byte 9"), std::string::npos) << fault;
  // The check took no key: the script is still read from its start.
  EXPECT_EQ(Ch(reader.Peek(false)), 'a');
  ::close(fd);
}

TEST(KeyScriptReader, OpenRefusesWhatCannotBeRead) {
  for (const char* path : {"/", "/nonexistent/keys.txt"}) {
    std::string error;
    EXPECT_EQ(KeyScriptReader::Open(path, error), nullptr) << path;
    EXPECT_NE(error.find(std::string("cannot read ") + path), std::string::npos) << error;
  }
}

// A stream that never gives a key (line breaks without end) ends at the limit with a fault,
// having held little of it at any time.
TEST(KeyScriptReader, AStreamPastTheLimitIsAFault) {
  std::signal(SIGPIPE, SIG_IGN);
  Pipe pipe;
  KeyScriptReader reader(pipe.ReadEnd(), "pipe");
  const int out = pipe.WriteEnd();
  std::thread producer([out] {
    const std::string lines(1 << 16, '\n');
    while (::write(out, lines.data(), lines.size()) > 0) {
    }
  });
  std::string message;
  try {
    reader.Peek(true);
  } catch (const KeyScriptFault& f) {
    message = f.message;
  }
  pipe.CloseReader();  // the producer's next write fails, and it stops
  producer.join();
  EXPECT_NE(message.find("longer than 64 MiB"), std::string::npos) << message;
}

}  // namespace
