// The message buffer's encodings, its limits, and the reading of engine
// packets that are cut short, claim more than they hold or name no player.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/net/msgbuf/net_msg.h"
#include "engine/net/msgbuf/net_packets.h"

namespace {

// The bytes written so far, from the data start to the cursor. The type byte is kept apart from
// the data, so the expected lists below leave it out.
std::vector<uint8_t> Written() { return {netBuffer.data, netBuffer.data + Net_MessageOffset()}; }

// Puts a received message (type byte first) into the buffer.
void Receive(const std::vector<uint8_t>& message) {
  // An ASSERT leaves only this helper, not the test that called it; a test goes on after a failure
  // here.
  ASSERT_TRUE(Net_SetReceived(&netBuffer, message.data(), static_cast<int>(message.size())));
}

TEST(MessageBuffer, EncodingsAreLittleEndianAndPackedShortsTakeOneOrTwoBytes) {
  // A packed short puts its low 7 bits in the first byte, with bit 7 set when a second byte holds
  // the rest. 300 is 2 * 128 + 44, so 44 | 0x80 gives 0xAC and then comes 0x02. Two bytes hold 15
  // bits, which makes 32767 the largest value.
  struct Case {
    int value;
    std::vector<uint8_t> bytes;
  } cases[] = {{0, {0x00}}, {127, {0x7F}}, {128, {0x80, 0x01}}, {300, {0xAC, 0x02}}, {32767, {0xFF, 0xFF}}};
  for (const Case& c : cases) {
    Net_BeginMessage(pkt_chat);
    Net_WritePackedShort(c.value);
    EXPECT_EQ(Written(), c.bytes) << c.value;
    // Turns the message just written into one to be read. The length must be taken before the
    // cursor goes back, because the offset is measured from the cursor.
    netBuffer.length = Net_MessageOffset();
    netBuffer.cursor = netBuffer.data;
    EXPECT_EQ(Net_ReadPackedShort(), c.value);
    EXPECT_TRUE(Net_MessageEnded());
  }
  Net_BeginMessage(pkt_ping);
  Net_WriteShort(-2);
  Net_WriteLong(0x12345678);
  Net_WriteText("ab");
  EXPECT_EQ(Written(), (std::vector<uint8_t>{0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 'a', 'b', 0}));
  netBuffer.length = Net_MessageOffset();
  netBuffer.cursor = netBuffer.data;
  EXPECT_EQ(Net_ReadShort(), -2);
  EXPECT_EQ(Net_ReadLong(), 0x12345678);
  char text[8];
  // The result counts the characters without the NUL, but the cursor passes the NUL too; otherwise
  // the message would not have ended below.
  EXPECT_EQ(Net_ReadText(text, sizeof text), 2);
  EXPECT_STREQ(text, "ab");
  EXPECT_TRUE(Net_MessageEnded());
  // Reading exactly up to the end is no short read; the mark is set only by a read that wants more
  // than is left.
  EXPECT_FALSE(netBuffer.readShort);
}

TEST(MessageBuffer, AnEmptyMessageHasEndedAndReadsPastTheEndGiveZeros) {
  Net_BeginMessage(pcl_ready);
  netBuffer.length = 0;
  EXPECT_TRUE(Net_MessageEnded());
  EXPECT_EQ(Net_ReadLong(), 0);
  EXPECT_EQ(Net_ReadByte(), 0);
  EXPECT_TRUE(netBuffer.readShort);
  EXPECT_EQ(Net_MessageOffset(), 0) << "a short read does not move the cursor past the data";
}

TEST(MessageBuffer, WritersStopAtTheDataLimitAndMarkTheMessage) {
  Net_BeginMessage(psv_frame);
  // One byte less than the limit, so that the single byte after it lands on the last free place
  // and the short is the first write without room.
  std::vector<uint8_t> big(NETBUFFER_MAXDATA - 1, 7);
  Net_WriteBlock(big.data(), static_cast<int>(big.size()));
  Net_WriteByte(1);
  EXPECT_FALSE(netBuffer.overflowed) << "exactly 32768 data bytes fit";
  Net_WriteShort(2);
  EXPECT_TRUE(netBuffer.overflowed);
  // The short was left out whole: the offset stays at the limit.
  EXPECT_EQ(Net_MessageOffset(), NETBUFFER_MAXDATA);
  Net_BeginMessage(psv_frame);
  EXPECT_FALSE(netBuffer.overflowed) << "a new message starts clean";
}

TEST(MessageBuffer, ReceivingTakesAWholeMessageOfTheLargestSizeAndRefusesMore) {
  // The largest message is the type byte and NETBUFFER_MAXDATA data bytes, so the length after
  // receiving is one less than the size passed in. A message of size 0 lacks even the type byte
  // and is refused.
  std::vector<uint8_t> message(NETBUFFER_MAXMESSAGE, 0x55);
  message[0] = psv_frame;
  Receive(message);
  EXPECT_EQ(netBuffer.length, NETBUFFER_MAXDATA);
  message.push_back(0);
  EXPECT_FALSE(Net_SetReceived(&netBuffer, message.data(), static_cast<int>(message.size())));
  EXPECT_FALSE(Net_SetReceived(&netBuffer, message.data(), 0));
}

TEST(EnginePackets, TruncatedOversizedAndBadPacketsAreRefused) {
  // Type byte, console number, then a name block filled to its last byte with no NUL. It is still
  // accepted below, so a reader has to end the name itself.
  std::vector<uint8_t> info(1 + NET_PLAYER_INFO_SIZE, 'x');
  info[0] = pkt_player_info;
  info[1] = 3;
  std::vector<uint8_t> badInfo = info;
  badInfo[1] = 16;
  // The length word claims 0x7FFF bytes where only three follow.
  std::vector<uint8_t> longCommand = {pcl_command, 0xFF, 0x7F, 'h', 'i', 0};
  // One type byte, one for the sender, two for the mask and 200 of text, the last of them the NUL.
  // The reader takes a text longer than NET_CHAT_LENGTH; that limit is applied by the writer.
  std::vector<uint8_t> longChat(1 + 3 + 200, 'c');
  longChat[0] = pkt_chat;
  longChat[1] = 2;
  longChat[2] = 0xFF;
  longChat[3] = 0xFF;
  longChat.back() = 0;
  struct Case {
    const char* what;
    std::vector<uint8_t> message;
    bool accepted;
  } cases[] = {
      {"hello without its id", {pcl_hello, 1, 2, 3}, false},
      {"hello", {pcl_hello, 1, 2, 3, 4}, true},
      {"player info one byte short", {info.begin(), info.end() - 1}, false},
      {"player info", info, true},
      {"player info of player 16", badInfo, false},
      {"chat without text end", {pkt_chat, 1, 0xFF, 0xFF, 'h', 'i'}, false},
      {"chat from player 200", {pkt_chat, 200, 1, 0, 'h', 0}, false},
      {"chat cut after its mask", {pkt_chat, 1, 0xFF}, false},
      {"chat of 200 characters", longChat, true},
      {"commands counted beyond the packet", {pcl_commands, 2, 0, 1, 2, 3, 4, 5, 6, 7}, false},
      {"one command", {pcl_commands, 1, 0, 1, 2, 3, 4, 5, 6, 7}, true},
      {"commands without a count", {pcl_commands}, false},
      {"handshake of 11 bytes", {psv_handshake, 6, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {"handshake to player 40", {psv_handshake, 6, 0, 1, 0, 40, 0, 0, 0, 0, 0, 0, 0}, false},
      {"handshake", {psv_handshake, 6, 0, 1, 0, 3, 0, 0, 0, 9, 0, 0, 0}, true},
      {"exit of player 16", {psv_player_exit, 16}, false},
      {"exit", {psv_player_exit, 15}, true},
      {"command longer than the packet", longCommand, false},
      {"command with its length", {pcl_command, 3, 0x80, 'h', 'i', 0}, true},
      {"command of length 0", {pcl_command, 0, 0}, false},
      {"coords cut short", {pkt_coords, 1, 0, 2, 0, 3}, false},
      {"sound whose sector is missing", {psv_sound, 2, 5}, false},
      {"sound with an origin", {psv_sound, 1, 5, 1, 0, 2, 0, 3, 0}, true},
      {"camera with a missing field of view", {pkt_democam, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {"a game packet", {70, 1, 2, 3}, true},
      {"an unused type", {40}, true},
  };
  for (const Case& c : cases) {
    Receive(c.message);
    EnginePacket p;
    // With a command size of 8, the nine bytes after the type in the "one command" case are a
    // count and one command. The same bytes with a count of 2 would have to be 17.
    const char* why = Net_ReadPacket(&p, 8, false);
    EXPECT_EQ(why == nullptr, c.accepted) << c.what << (why ? std::string(": ") + why : "");
    if (!why) Net_FreePacket(&p);
  }
}

TEST(EnginePackets, NamesAndTextsAreBoundedAndReadBackAsWritten) {
  std::string longName(100, 'n');
  Net_BeginMessage(pkt_player_info);
  Net_WritePlayerInfo(5, longName.c_str());
  // The block has its full size whatever the name's length. This is an ASSERT because the next
  // line looks at a fixed place in it.
  ASSERT_EQ(Net_MessageOffset(), NET_PLAYER_INFO_SIZE);
  EXPECT_EQ(netBuffer.data[81], 0) << "byte 81 of the block is always 0";
  netBuffer.length = Net_MessageOffset();
  netBuffer.cursor = netBuffer.data;
  EnginePacket p;
  ASSERT_EQ(Net_ReadPacket(&p, 8, false), nullptr);
  EXPECT_EQ(p.console, 5);
  EXPECT_EQ(std::string(p.name), longName.substr(0, 80));

  Net_BeginMessage(pkt_chat);
  // Mask 0x8001 has bit 15 set, so it also shows that the mask comes back as a positive number and
  // not sign-extended. The text of 120 characters is cut to 80 by the writer.
  Net_WriteChat(2, 0x8001, std::string(120, 'c').c_str());
  netBuffer.length = Net_MessageOffset();
  netBuffer.cursor = netBuffer.data;
  ASSERT_EQ(Net_ReadPacket(&p, 8, false), nullptr);
  EXPECT_EQ(p.console, 2);
  EXPECT_EQ(p.recipients, 0x8001);
  EXPECT_EQ(std::string(p.text), std::string(80, 'c'));
  Net_FreePacket(&p);

  // Flags 7 include 2, without which no field of view would travel. The x value has low bits to
  // lose, 0x56, while y is a negative multiple of 256 and must return unchanged.
  CameraRecord cam{7, 0x123456, -0x20000, 0x290000, 0x4000, -100, 90};
  Net_BeginMessage(pkt_democam);
  Net_WriteCameraRecord(cam);
  netBuffer.length = Net_MessageOffset();
  netBuffer.cursor = netBuffer.data;
  ASSERT_EQ(Net_ReadPacket(&p, 8, false), nullptr);
  EXPECT_EQ(p.camera.x, 0x123400) << "the low 8 bits of a fixed value do not travel";
  EXPECT_EQ(p.camera.y, -0x20000);
  EXPECT_EQ(p.camera.fov, 90);
  EXPECT_EQ(p.camera.lookDir, -100);
}

}  // namespace
