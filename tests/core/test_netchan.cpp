// The loopback queues and the channel over them: packet layouts, sequencing, fragmentation
// and reassembly through the real queues, hostile packets, ring placement and refusal,
// addresses and the "showpackets" lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "support/bit_writer.h"
#include "support/errors.h"

namespace {

// Bytes step by 31 modulo 256, so seed 3 gives 3, 34, 65 and so on, and a value comes back only
// after 256 bytes. Data rebuilt at a wrong offset, such as a second fragment placed at 0 instead
// of 17,308, therefore fails the comparison.
std::vector<byte> Pattern(int length, int seed) {
  std::vector<byte> v((size_t)length);
  for (int i = 0; i < length; i++) v[(size_t)i] = (byte)(i * 31 + seed);
  return v;
}

// Holds both ends of one connection in a single process. A test transmits on one channel, pulls
// the raw packet from the other side's queue with Take, and feeds it to a channel with Process, so
// it can reorder, repeat or withhold packets in between. Take and Process share recv, so its
// contents last only until the next call of either.
class NetchanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Com_ResetErrorState();
    // net_yport is set once per process; a start-up test may have made it already.
    yportFresh = (unsigned)Cvar_Flags("net_yport") == CVAR_NONEXISTENT;
    // The value is above 65,535 on purpose, so that the cut to 16 bits shows in net_yport.
    Netchan_Init(0x12345);
    Cvar_Set("showpackets", "0");
    Cvar_Set("showdrop", "0");
    NET_StringToAdr("localhost", &local);
    Netchan_Setup(NS_CLIENT, &client, local, 77);
    Netchan_Setup(NS_SERVER, &server, local, 77);
    MSG_Init(&recv, recvData, sizeof(recvData));
    Sys_CaptureOutput(true);
    // Throws away whatever the set-up printed, so that tests can compare the captured text
    // exactly.
    Sys_TakeCapturedOutput();
  }
  void TearDown() override {
    Sys_CaptureOutput(false);
    // Frees the queues, so packets a test left unread do not reach the next one.
    Netchan_Shutdown();
    Com_ResetErrorState();
  }

  // Takes the next packet waiting for a side, as raw bytes.
  bool Take(netsrc_t side, std::vector<byte>* out) {
    netadr_t from;
    if (!NET_GetLoopPacket(side, &from, &recv)) return false;
    EXPECT_EQ(from.type, NA_LOOPBACK);
    // The copy lets a test hold several packets at once, as the next read overwrites recvData.
    out->assign(recv.data, recv.data + recv.cursize);
    return true;
  }

  // Hands raw bytes to a channel as a received packet.
  int Process(netchan_t* chan, const std::vector<byte>& packet) {
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!packet.empty()) memcpy(recvData, packet.data(), packet.size());
    // Only the size is set here. After a whole packet readcount stands behind the header; after
    // the last fragment recv holds the rebuilt message instead of the packet.
    recv.cursize = (int)packet.size();
    return Netchan_Process(chan, &recv);
  }

  static uint32_t Word(const std::vector<byte>& p, int at) {
    // Words are little-endian. The top byte is widened to unsigned before the shift because a
    // fragment's sequence has bit 31 set, which would not fit a signed int.
    return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | (uint32_t)p[at + 3] << 24;
  }
  static int Short(const std::vector<byte>& p, int at) { return p[at] | p[at + 1] << 8; }

  bool yportFresh = false;
  netadr_t local;
  netchan_t client, server;
  byte recvData[MAX_MSGLEN];
  msg_t recv;
};

TEST_F(NetchanTest, WholePacketLayoutAndYport) {
  const std::vector<byte> body = {1, 2, 3};
  Netchan_Transmit(&client, 3, body.data());
  std::vector<byte> p;
  ASSERT_TRUE(Take(NS_SERVER, &p));
  ASSERT_EQ(p.size(), 13u);  // sequence, acknowledge, yport, data
  EXPECT_EQ(Word(p, 0), 1u);
  EXPECT_EQ(Word(p, 4), 0u);
  EXPECT_EQ(Short(p, 8), Cvar_VariableIntegerValue("net_yport"));
  if (yportFresh) {
    EXPECT_EQ(Cvar_VariableIntegerValue("net_yport"), 0x2345);  // the port modulo 65,536
  }
  EXPECT_EQ(Process(&server, p), 1);
  // Reading stops behind the 4 + 4 + 2 header bytes, so the caller's next read is the first data
  // byte.
  EXPECT_EQ(recv.readcount, 10);
  EXPECT_EQ(server.incomingSequence, 1);
  EXPECT_EQ(server.dropped, 0);
  EXPECT_EQ(MSG_ReadByte(&recv), 1);

  // The server writes no yport; its acknowledge is what it last accepted.
  Netchan_Transmit(&server, 3, body.data());
  ASSERT_TRUE(Take(NS_CLIENT, &p));
  ASSERT_EQ(p.size(), 11u);
  EXPECT_EQ(Word(p, 0), 1u);
  // This is 1 because the server processed the client's packet above; before that its acknowledge
  // would still be 0.
  EXPECT_EQ(Word(p, 4), 1u);
  EXPECT_EQ(Process(&client, p), 1);
  EXPECT_EQ(recv.readcount, 8);
  EXPECT_EQ(client.incomingAcknowledged, 1);
  // Holds the number the next message will use, so it is 2 after a single transmit.
  EXPECT_EQ(client.outgoingSequence, 2);
}

TEST_F(NetchanTest, FragmentationBySize) {
  struct Case {
    int length;
    std::vector<int> fragments;  // empty: one whole packet
  };
  // A message of 17,308 bytes or more is split. Only a fragment shorter than the full size ends a
  // message, so one of exactly 17,308 bytes needs an empty second fragment to tell the receiver
  // that it is complete.
  const Case cases[] = {
      {17307, {}},
      {17308, {17308, 0}},
      {17400, {17308, 92}},
      {MAX_NETCHAN_MESSAGE, {17308, MAX_NETCHAN_MESSAGE - 17308}},
  };
  // The channels are not set up again between cases, so the expected sequence runs on from one
  // case to the next.
  int sequence = 1;
  for (const Case& c : cases) {
    std::vector<byte> body = Pattern(c.length, c.length);
    Netchan_Transmit(&server, c.length, body.data());
    std::vector<std::vector<byte>> packets;
    std::vector<byte> p;
    while (Take(NS_CLIENT, &p)) packets.push_back(p);

    if (c.fragments.empty()) {
      ASSERT_EQ(packets.size(), 1u);
      EXPECT_EQ(packets[0].size(), 8u + c.length);
      EXPECT_EQ(Word(packets[0], 0), (uint32_t)sequence);
      EXPECT_EQ(Process(&client, packets[0]), 1);
      EXPECT_EQ(recv.readcount, 8);
      EXPECT_EQ(memcmp(recv.data + 8, body.data(), body.size()), 0);
    } else {
      ASSERT_EQ(packets.size(), c.fragments.size()) << c.length;
      int start = 0;
      for (size_t i = 0; i < packets.size(); i++) {
        const std::vector<byte>& f = packets[i];
        // The top bit marks a fragment. All fragments of a message share one sequence number,
        // which goes up once per message and not per packet.
        EXPECT_EQ(Word(f, 0), 0x80000000u | (uint32_t)sequence);
        EXPECT_EQ(Short(f, 8), start);
        EXPECT_EQ(Short(f, 10), c.fragments[i]);
        // The header is 12 bytes: sequence, acknowledge, and two bytes each for start and length.
        EXPECT_EQ(f.size(), 12u + c.fragments[i]);
        EXPECT_EQ(Process(&client, f), i + 1 == packets.size() ? 1 : 0) << c.length << " fragment " << i;
        start += c.fragments[i];
      }
      // A rebuilt message has just the 4-byte sequence in front, without the acknowledge, so
      // reading starts at 4 and not at 8 as for a whole packet.
      EXPECT_EQ(recv.readcount, 4);
      EXPECT_EQ(recv.cursize, 4 + c.length);
      // The sequence is stored without the fragment bit.
      EXPECT_EQ(Word(std::vector<byte>(recv.data, recv.data + 4), 0), (uint32_t)sequence);
      EXPECT_EQ(memcmp(recv.data + 4, body.data(), body.size()), 0) << c.length;
    }
    EXPECT_EQ(client.incomingSequence, sequence);
    sequence++;
    EXPECT_EQ(server.outgoingSequence, sequence);
  }
}

TEST_F(NetchanTest, MessageOverTheLimitIsRefusedBySender) {
  // A receiver rebuilds at most MAX_MSGLEN bytes with the 4-byte sequence in front.
  std::vector<byte> body(20000);
  for (int length : {MAX_NETCHAN_MESSAGE + 1, 20000}) {
    EXPECT_EQ(CatchComError([&] { Netchan_Transmit(&server, length, body.data()); }), ERR_DROP);
  }
  std::vector<byte> p;
  EXPECT_FALSE(Take(NS_CLIENT, &p));
  // The refusal comes before the sequence is used up, so the next message leaves no gap at the
  // receiver.
  EXPECT_EQ(server.outgoingSequence, 1);
}

TEST_F(NetchanTest, SequencingDropsAndDuplicates) {
  Cvar_Set("showdrop", "1");
  TestPacket p;
  p.sequence = 1;
  p.data = {9};
  EXPECT_EQ(Process(&client, p.Build()), 1);
  EXPECT_EQ(Process(&client, p.Build()), 0);  // seen already
  EXPECT_EQ(Sys_TakeCapturedOutput(), "loopback:Out of order packet 1 at 1\n");
  p.sequence = 4;
  EXPECT_EQ(Process(&client, p.Build()), 1);
  // After 1 the channel expects 2, so a packet numbered 4 means 4 - 2 = 2 were lost.
  EXPECT_EQ(client.dropped, 2);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "loopback:Dropped 2 packets at 4\n");
  p.sequence = 3;
  // Packet 3 was never seen, but it is older than the last accepted one. Late packets are dropped,
  // not slotted in.
  EXPECT_EQ(Process(&client, p.Build()), 0);
  EXPECT_EQ(client.incomingSequence, 4);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "loopback:Out of order packet 3 at 4\n");

  // Reports stay quiet with both switches off.
  Cvar_Set("showdrop", "0");
  EXPECT_EQ(Process(&client, p.Build()), 0);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "");

  // The server side reads and drops the yport.
  TestPacket fromClient;
  fromClient.sequence = 1;
  fromClient.hasYport = true;
  // The server channel was set up with 77, and the packet is still accepted: the field is skipped,
  // not compared.
  fromClient.yport = 0xABCD;
  fromClient.data = {0x55};
  EXPECT_EQ(Process(&server, fromClient.Build()), 1);
  EXPECT_EQ(recv.readcount, 10);
  EXPECT_EQ(MSG_ReadByte(&recv), 0x55);

  Netchan_Setup(NS_CLIENT, &client, local, 5);
  EXPECT_EQ(client.incomingSequence, 0);
  EXPECT_EQ(client.outgoingSequence, 1);
  EXPECT_EQ(client.yport, 5);
}

TEST_F(NetchanTest, FragmentsOutOfOrderAndDuplicated) {
  Cvar_Set("showdrop", "1");
  std::vector<byte> body = Pattern(17400, 3);
  Netchan_Transmit(&server, (int)body.size(), body.data());
  std::vector<byte> first, second, p;
  ASSERT_TRUE(Take(NS_CLIENT, &first));
  ASSERT_TRUE(Take(NS_CLIENT, &second));

  // Refusing this fragment does not advance incomingSequence, so the same message can still be
  // completed below.
  EXPECT_EQ(Process(&client, second), 0);  // start 17,308 with nothing reassembled
  EXPECT_EQ(Sys_TakeCapturedOutput(), "loopback:Dropped a message fragment\n");
  EXPECT_EQ(Process(&client, first), 0);
  EXPECT_EQ(Process(&client, first), 0);  // duplicate: its start no longer matches
  EXPECT_EQ(Sys_TakeCapturedOutput(), "loopback:Dropped a message fragment\n");
  // The duplicate left the partial message alone: 17,308 bytes are still held, which is just where
  // this fragment starts.
  EXPECT_EQ(Process(&client, second), 1);
  EXPECT_EQ(recv.cursize, 4 + 17400);
  EXPECT_EQ(memcmp(recv.data + 4, body.data(), body.size()), 0);

  // A fragment of a later message replaces a partial one.
  Netchan_Transmit(&server, (int)body.size(), body.data());
  Netchan_Transmit(&server, (int)body.size(), body.data());
  std::vector<std::vector<byte>> packets;
  while (Take(NS_CLIENT, &p)) packets.push_back(p);
  ASSERT_EQ(packets.size(), 4u);
  // Packets 0 and 1 belong to message 2, packets 2 and 3 to message 3. Packet 1 is withheld, so
  // message 2 is still partial when message 3 begins.
  EXPECT_EQ(Process(&client, packets[0]), 0);
  EXPECT_EQ(Process(&client, packets[2]), 0);
  EXPECT_EQ(Process(&client, packets[3]), 1);
  EXPECT_EQ(client.incomingSequence, 3);
  EXPECT_EQ(client.dropped, 1);
  // The line appears twice because incomingSequence stays at 1 until message 3 is complete, so
  // each of its two fragments is measured against 1 and finds message 2 missing.
  EXPECT_EQ(Sys_TakeCapturedOutput(), "loopback:Dropped 1 packets at 3\nloopback:Dropped 1 packets at 3\n");
}

TEST_F(NetchanTest, HostileFragmentsAndRuntsAreIgnored) {
  Cvar_Set("showdrop", "1");
  struct Case {
    const char* name;
    std::vector<std::vector<byte>> packets;
    const char* report;
  };
  // Takes the declared length apart from the number of data bytes really sent, so a header can
  // claim more than the packet holds.
  auto frag = [](uint32_t seq, int start, int declared, int actual) {
    TestPacket t;
    t.sequence = seq;
    t.fragment = true;
    t.fragmentStart = (uint16_t)start;
    t.fragmentLength = (uint16_t)declared;
    t.data = Pattern(actual, 1);
    return t.Build();
  };
  // Each case expects exactly one report, so in the two-fragment case the first fragment must pass
  // silently. The ten-byte packet has the fragment bit, the acknowledge and a start, but ends
  // before the length field.
  const Case cases[] = {
      {"length past the data", {frag(1, 0, 500, 100)}, "loopback:illegal fragment length\n"},
      {"reassembly over the limit",
       {frag(1, 0, FRAGMENT_SIZE, FRAGMENT_SIZE), frag(1, FRAGMENT_SIZE, 100, 100)},
       "loopback:illegal fragment length\n"},
      {"truncated fragment header", {std::vector<byte>{0x01, 0, 0, 0x80, 0, 0, 0, 0, 0, 0}},
       "loopback:runt packet of 10 bytes\n"},
      {"empty packet", {std::vector<byte>{}}, "loopback:runt packet of 0 bytes\n"},
  };
  for (const Case& c : cases) {
    // A fresh channel for each case keeps a partial message or a used sequence number from leaking
    // into the next.
    Netchan_Setup(NS_CLIENT, &client, local, 0);
    for (const auto& packet : c.packets) EXPECT_EQ(Process(&client, packet), 0) << c.name;
    EXPECT_EQ(Sys_TakeCapturedOutput(), c.report) << c.name;
    // A refused packet must not count as received, or a good message with the same number would
    // later be dropped as a duplicate.
    EXPECT_EQ(client.incomingSequence, 0) << c.name;
  }
}

TEST_F(NetchanTest, ReassemblyTooLargeForTheBufferIsAlwaysReported) {
  std::vector<byte> body = Pattern(17308 + 20, 0);
  Netchan_Transmit(&server, (int)body.size(), body.data());
  std::vector<byte> first, second;
  ASSERT_TRUE(Take(NS_CLIENT, &first));
  ASSERT_TRUE(Take(NS_CLIENT, &second));
  // Each packet fits by itself, at 17,320 and 32 bytes. The rebuilt 17,328 bytes would fit as
  // well, but not with the 4-byte sequence in front: 17,332 is over 17,330. The report appears
  // although showdrop is 0.
  byte small[17330];
  msg_t m;
  MSG_Init(&m, small, sizeof(small));
  memcpy(small, first.data(), first.size());
  m.cursize = (int)first.size();
  EXPECT_EQ(Netchan_Process(&client, &m), 0);
  memcpy(small, second.data(), second.size());
  m.cursize = (int)second.size();
  EXPECT_EQ(Netchan_Process(&client, &m), 0);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "loopback:fragmentLength 17328 > msg->maxsize\n");
}

TEST_F(NetchanTest, RingPlacesTheLengthWordWhole) {
  // Three packets of 21,840 bytes bring the write position to 65,532: four bytes are left,
  // so the next length word fits at the end and its bytes wrap to the start.
  struct Case {
    int firstLength;
    int lengthAt;  // where the next length word goes
    int nextWrite;
  };
  // Each packet takes its length plus a 4-byte length word, so three take 3 * 21,844 = 65,532 of
  // the ring's 65,536 bytes. One byte more leaves only three at the end, too few for a length
  // word, which is never split.
  const Case cases[] = {
      {21840, 65532, 5},     // length word at 65,532, "hello" from 0
      {21841, 0, 4 + 5},     // 65,533: the word goes at 0, the bytes at 4
  };
  // The reader drops packets larger than its buffer, so this one is sized for the fillers.
  std::vector<byte> big(MAX_MSGLEN * 2);
  msg_t bigMsg;
  MSG_Init(&bigMsg, big.data(), (int)big.size());
  for (const Case& c : cases) {
    // Restarting the queues puts both positions back to 0, on which the expected offsets rest.
    Netchan_Shutdown();
    Netchan_Init(0);
    std::vector<byte> filler = Pattern(21840, 2);
    std::vector<byte> firstFiller = Pattern(c.firstLength, 5);
    NET_SendPacket(NS_CLIENT, c.firstLength, firstFiller.data(), local);
    NET_SendPacket(NS_CLIENT, 21840, filler.data(), local);
    NET_SendPacket(NS_CLIENT, 21840, filler.data(), local);
    int readPos, writePos, used;
    NET_LoopbackState(NS_SERVER, &readPos, &writePos, &used);
    EXPECT_EQ(writePos, c.lengthAt == 0 ? 65533 : 65532);
    netadr_t from;
    // Draining the queue empties it but does not move the positions back to 0, so the next packet
    // is still placed at the end of the ring.
    for (int i = 0; i < 3; i++) ASSERT_TRUE(NET_GetLoopPacket(NS_SERVER, &from, &bigMsg));
    EXPECT_EQ(bigMsg.cursize, 21840);
    NET_LoopbackState(NS_SERVER, &readPos, &writePos, &used);
    EXPECT_EQ(used, 0);

    NET_SendPacket(NS_CLIENT, 5, "hello", local);
    NET_LoopbackState(NS_SERVER, &readPos, &writePos, &used);
    EXPECT_EQ(writePos, c.nextWrite);
    ASSERT_TRUE(NET_GetLoopPacket(NS_SERVER, &from, &bigMsg));
    EXPECT_EQ(std::string((char*)big.data(), (size_t)bigMsg.cursize), "hello");
    NET_LoopbackState(NS_SERVER, &readPos, &writePos, &used);
    EXPECT_EQ(readPos, writePos);
    // In the second case the three skipped bytes must be released too, or the ring would slowly
    // lose room.
    EXPECT_EQ(used, 0);
  }
}

TEST_F(NetchanTest, FullRingRefusesAndKeepsUnreadPackets) {
  // Two maximum fragments and more are queued before the event loop drains them.
  std::vector<byte> body = Pattern(MAX_NETCHAN_MESSAGE, 9);
  Netchan_Transmit(&server, (int)body.size(), body.data());
  Netchan_Transmit(&server, (int)body.size(), body.data());
  Netchan_Transmit(&server, (int)body.size(), body.data());
  Netchan_Transmit(&server, (int)body.size(), body.data());  // its first fragment is refused
  EXPECT_NE(Sys_TakeCapturedOutput().find("NET_SendPacket: the client queue has no room"), std::string::npos);
  std::vector<std::vector<byte>> packets;
  std::vector<byte> p;
  while (Take(NS_CLIENT, &p)) packets.push_back(p);
  // The three first fragments alone take 3 * 17,324 = 51,972 bytes with their length words,
  // leaving too little for a fourth. The short tail of the fourth message still fits, which makes
  // 3 * 2 + 1 packets.
  ASSERT_EQ(packets.size(), 7u);
  for (int m = 0; m < 3; m++) {
    EXPECT_EQ(Process(&client, packets[2 * m]), 0);
    EXPECT_EQ(Process(&client, packets[2 * m + 1]), 1);
    EXPECT_EQ(memcmp(recv.data + 4, body.data(), body.size()), 0);
  }
  // This tail starts at 17,308 while nothing of message 4 has been rebuilt, so it is refused and
  // the channel stays at 3.
  EXPECT_EQ(Process(&client, packets[6]), 0);  // the tail of the refused message
  EXPECT_EQ(client.incomingSequence, 3);
}

TEST_F(NetchanTest, OversizePacketIsDroppedByTheReader) {
  std::vector<byte> body = Pattern(300, 0);
  NET_SendPacket(NS_SERVER, 300, body.data(), local);
  NET_SendPacket(NS_SERVER, 5, "small", local);
  byte tiny[64];
  msg_t m;
  MSG_Init(&m, tiny, sizeof(tiny));
  netadr_t from;
  // One call drops the 300-byte packet and goes on to the next, so the caller sees success and the
  // small packet.
  ASSERT_TRUE(NET_GetLoopPacket(NS_CLIENT, &from, &m));
  EXPECT_EQ(std::string((char*)tiny, (size_t)m.cursize), "small");
  EXPECT_EQ(Sys_TakeCapturedOutput(),
            "NET_GetLoopPacket: packet of 300 bytes is larger than the 64-byte buffer, dropped\n");
  EXPECT_FALSE(NET_GetLoopPacket(NS_CLIENT, &from, &m));
}

TEST_F(NetchanTest, AddressesAndOutOfBand) {
  netadr_t a;
  EXPECT_EQ(NET_StringToAdr("localhost", &a), 1);
  EXPECT_EQ(a.type, NA_LOOPBACK);
  EXPECT_EQ(a.port, 0);
  EXPECT_STREQ(NET_AdrToString(a), "loopback");
  EXPECT_TRUE(NET_IsLocalAddress(a));
  netadr_t bad;
  for (const char* s : {"LOCALHOST", "localhost ", "", "127.0.0.1"}) {
    EXPECT_EQ(NET_StringToAdr(s, &bad), 0) << s;
    EXPECT_EQ(bad.type, NA_BAD);
  }
  EXPECT_EQ(NET_CompareAdr(a, a), 1);
  // Differing types are simply unequal and print nothing; the warning comes only when both
  // addresses share a type that cannot be compared.
  EXPECT_EQ(NET_CompareAdr(a, bad), 0);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "");
  EXPECT_EQ(NET_CompareAdr(bad, bad), 0);
  EXPECT_EQ(NET_CompareBaseAdr(bad, bad), 0);
  EXPECT_EQ(Sys_TakeCapturedOutput(),
            "NET_CompareAdr: bad address type\nNET_CompareBaseAdr: bad address type\n");

  // A non-loopback address sends nothing.
  NET_SendPacket(NS_CLIENT, 5, "hello", bad);
  std::vector<byte> p;
  EXPECT_FALSE(Take(NS_SERVER, &p));

  NET_OutOfBandPrint(NS_CLIENT, a, "getinfo");
  ASSERT_TRUE(Take(NS_SERVER, &p));
  // Four 0xFF bytes stand where a channel packet has its sequence, and the text follows without a
  // terminating zero.
  const std::vector<byte> expected = {0xFF, 0xFF, 0xFF, 0xFF, 'g', 'e', 't', 'i', 'n', 'f', 'o'};
  EXPECT_EQ(p, expected);

  // The text is cut at 17,403 characters.
  NET_OutOfBandPrint(NS_SERVER, a, "%s", std::string(20000, 'x').c_str());
  ASSERT_TRUE(Take(NS_CLIENT, &p));
  EXPECT_EQ(p.size(), 4u + 17403u);
}

TEST_F(NetchanTest, ShowpacketsLines) {
  Cvar_Set("showpackets", "1");
  std::vector<byte> body = Pattern(17308, 0);
  Netchan_Transmit(&client, 6, body.data());
  Netchan_Transmit(&server, 17308, body.data());
  NET_OutOfBandPrint(NS_SERVER, local, "print\nhi");
  // Sizes include the headers: 10 + 6 = 16 for the client, 12 + 17,308 = 17,320 and 12 + 0 for the
  // fragments, and 4 + 8 = 12 for the out-of-band text. The server still sends ack=0 because the
  // client's packet is queued but not yet processed.
  EXPECT_EQ(Sys_TakeCapturedOutput(),
            "client send   16 : s=1 ack=0\n"
            "server send 17320 : s=1 ack=0 fragment=0,17308\n"
            "server send   12 : s=1 ack=0 fragment=17308,0\n"
            "send packet   12\n");
  std::vector<byte> p;
  ASSERT_TRUE(Take(NS_SERVER, &p));
  Process(&server, p);
  ASSERT_TRUE(Take(NS_CLIENT, &p));
  Process(&client, p);
  EXPECT_EQ(Sys_TakeCapturedOutput(),
            "server recv   16 : s=1 ack=0\n"
            "client recv 17320 : s=1 ack=0 fragment=0,17308\n");
}

TEST_F(NetchanTest, QueuesLiveFromInitToShutdown) {
  Netchan_Shutdown();
  netadr_t from;
  NET_SendPacket(NS_CLIENT, 5, "hello", local);  // no queues: nothing happens
  EXPECT_FALSE(NET_GetLoopPacket(NS_SERVER, &from, &recv));
  Netchan_Init(1);
  Netchan_Init(2);  // a second start keeps the queues
  NET_SendPacket(NS_CLIENT, 5, "hello", local);
  // Starting again between the send and the read shows that a waiting packet survives it.
  Netchan_Init(3);
  EXPECT_TRUE(NET_GetLoopPacket(NS_SERVER, &from, &recv));
}

}  // namespace
