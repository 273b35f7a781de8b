// Writes the fuzz targets' seed corpora with the tests' fixture builders: one folder per
// target below the given directory, each holding a few well-formed inputs to mutate.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ambient_sets_builder.h"
#include "support/bit_writer.h"
#include "support/font_builder.h"
#include "support/image_builder.h"
#include "support/level_builder.h"
#include "renderer/tr_weather.h"
#include "skeletal/t2_files.h"
#include "support/fake_refimport.h"
#include "support/md3_builder.h"
#include "support/menu_builder.h"
#include "support/menu_game_data.h"
#include "support/mp3_builder.h"
#include "support/music_data_builder.h"
#include "support/roq_writer.h"
#include "support/savegame_builder.h"
#include "support/shader_builder.h"
#include "support/skeletal_builder.h"
#include "support/wav_builder.h"
#include "support/zip_writer.h"

namespace {

namespace fs = std::filesystem;

// A literal's bytes, embedded zeros included.
template <size_t N>
std::string Raw(const char (&text)[N]) {
  // N counts the zero that ends a literal, so N - 1 leaves it out, and passing the length keeps
  // zeros inside the text, where a plain C-string constructor would stop at the first. The seeds
  // in main split their literals because a hex escape takes every hex digit after it: unsplit,
  // "\x00echo" would begin with the escape \x00ec. A length inside such a seed must match its
  // data: the packet marked 0x13, 19 bytes, has 8 address bytes, 4 bytes of 0xff and the 7 of
  // "echo hi".
  return std::string(text, N - 1);
}

// Writes one seed to root/target/name and tells whether the stream was still good after the write.
// main joins the calls with &&, so a false result stops the seeds after it.
bool Seed(const fs::path& root, const char* target, const char* name, const std::string& bytes) {
  // The error code only keeps create_directories from throwing. It is not looked at, because a
  // folder that could not be made lets the open fail, and the stream then reports that in the
  // result.
  std::error_code ec;
  fs::create_directories(root / target, ec);
  // Binary mode keeps line ends and zero bytes as the builders made them; truncation replaces a
  // longer file left by an earlier run.
  std::ofstream out(root / target / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The same three entries are added either way and the flag goes to each, so main's two archives
// differ in how entries are stored, not in what they hold.
std::string Archive(bool deflate) {
  ZipWriter zip;
  zip.Add("default.cfg", "seta com_maxfps 125\n", deflate);
  zip.Add("maps/room.bsp", RoomLevel().Bytes(), deflate);
  zip.Add("strings/english/menus.str", "VERSION 1\nCONFIG W:\\bin\\striped.cfg\n", deflate);
  return zip.Build();
}

// No visibility lump and a leaf that names cluster 131,071: 131,072 clusters whose rows are
// as many bytes long.
std::string ManyClustersLevel() {
  // Clusters count from 0, so naming 131,071 implies one more than that. A full table of 131,072
  // rows of 131,072 bytes would be 2^34 bytes, more than 32 bits can count, from a file that stays
  // small.
  LevelBuilder level = MinimalLevel();
  level.AddLeaf(131071, 0, {});
  return level.Bytes();
}

// A rippled patch of 9 x 9 points: its plane searches alone pass the target's cap.
std::string CostlyPatchLevel() {
  LevelBuilder level = PatchLevel();
  std::vector<LevelVec> points;
  // Points go in row by row, 81 in all, 64 units apart. The angles step by 2.5 and 1.75 radians,
  // so neighbouring heights jump instead of forming a smooth slope: along row 0 they run 0, about
  // 77, then about -123. A gentler ripple would give flatter facets and might no longer be costly
  // enough.
  for (int r = 0; r < 9; r++)
    for (int c = 0; c < 9; c++)
      points.push_back({64.0f * c, 64.0f * r, 128.0f * std::sin(2.5f * c) * std::cos(1.75f * r)});
  level.AddPatch(9, 9, points, 1);
  return level.Bytes();
}

// Samples of 8 bits are unsigned in a WAV file, so 128 is silence and 0 and 255 are the extremes.
// The extra chunk's three-byte body matters too: RIFF chunks begin at even offsets, so a reader
// has to allow for a pad byte after an odd length.
std::string EightBitWav() {
  WavSpec spec;
  spec.bits = 8;
  spec.rate = 11025;
  spec.samples = Pcm8({0, 64, 128, 192, 255});
  spec.extraChunks = {{"LIST", "odd"}};
  return WavBytes(spec);
}

// Puts the sample data ahead of the chunk that describes its format, so a reader that relies on
// the usual chunk order meets the other one.
std::string DataFirstWav() {
  WavSpec spec;
  spec.rate = 44100;
  spec.samples = Pcm16({1, -1, 2, -2});
  spec.dataBeforeFmt = true;
  return WavBytes(spec);
}

// A cache file for the fuzz target's two zones, written by the renderer's own writer.
std::string WeatherCacheSeed() {
  // The renderer code calls through ri, so the fake table has to be in place before the first
  // weather call. The reset that follows drops zones left from before, which makes the first zone
  // added here zones[0].
  fakeri::Reset();
  ri = fakeri::Table();
  COutside_Reset();
  vec3_t mins = {-256, -256, 0}, maxs = {256, 256, 256};
  R_AddWeatherZone(mins, maxs);
  // The second zone is narrow and tall, 100 x 64 x 2048, against 512 x 512 x 256 for the first, so
  // the file holds two grids of different shape.
  vec3_t mins2 = {300, 0, 0}, maxs2 = {400, 64, 2048};
  R_AddWeatherZone(mins2, maxs2);
  // 0x5 sets bits 0 and 2 of the fourth element, giving the first zone a pattern of its own to be
  // written out.
  mOutside.zones[0].bits[3] = 0x5;
  // The bytes are held in a string of their own before the zones are reset and the fake's memory
  // is freed; taking them later would find no zones to write.
  const std::string bytes = WE_CacheFileBytes(1234);
  COutside_Reset();
  fakeri::FreeAll();
  return bytes;
}

std::string StereoWav() {
  WavSpec spec;
  spec.channels = 2;
  // The parentheses matter: they make 3000 samples of value 1200, while braces would make a vector
  // of just the two numbers. Over two channels that is 1500 sample pairs.
  spec.samples = Pcm16(std::vector<int16_t>(3000, 1200));
  return WavBytes(spec);
}

std::string Savegame() {
  SavegameBuilder save;
  save.Header("Seed save", 1234, "room").Int("TIME", 5000).Text("CVSV", "g_seed 1");
  return save.Bytes();
}

// A server message as the client reads it: a reliable command, then a snapshot with one
// present entity reference (ring index 1) and one removed entity.
std::string ServerMessage() {
  // Fields are written by bit count with nothing between them to mark their limits, so one wrong
  // width shifts all that follows. The lambda writes a string as 8-bit characters and a closing
  // zero; its cast to uint8_t keeps a character above 127 from turning into a negative value.
  TestBitWriter w;
  auto text = [&](const std::string& s) {
    for (char c : s) w.Bits(static_cast<uint8_t>(c), 8);
    w.Bits(0, 8);
  };
  // A command is the 8-bit code 5, a 32-bit sequence number and the text, the same layout that
  // ServerCommandMessage repeats.
  w.Bits(5, 8).Bits(1, 32);
  text("cs 5 \"x\"");
  w.Bits(7, 8).Bits(0, 32).Bits(1000, 32).Bits(1, 32).Bits(0, 8).Bits(0, 32).Bits(0, 8);
  w.Bits(1, 8).Bits(0xFF, 8);
  // These are 56 zero bits, and the count has to agree with the reader's player-state layout, or
  // the entity numbers after it are read from the wrong place.
  w.Zeros(51 + 5);  // an unchanged player state: no field, no array
  // Each reference is a 10-bit entity number and a removed bit; only a present entity, with that
  // bit 0, goes on with a 32-bit ring index. Entity 1 is present at index 1, and entity 2 is
  // removed and has no index. The closing 1023 is the highest number 10 bits can hold and has no
  // removed bit after it. The widths add up to 43 + 11 + 10 = 64 bits, so the message ends on a
  // whole byte.
  w.Bits(1, 10).Bits(0, 1).Bits(1, 32);
  w.Bits(2, 10).Bits(1, 1);
  w.Bits(1023, 10);
  return std::string(w.bytes.begin(), w.bytes.end());
}

// Reliable server commands the client game pulls: configuration strings (the system info
// among them), a print and the server's disconnect.
std::string ServerCommandMessage() {
  TestBitWriter w;
  int seq = 0;
  // The disconnect stands last so that the other commands come before it in the message.
  for (const std::string& s : {std::string("cs 1 \"\\sv_serverid\\4\\g_seeded\\1\""),
                               std::string("cs 1299 \"last\""), std::string("print \"hi\""),
                               std::string("disconnect")}) {
    // The increment comes before the use, so the commands are numbered 1 to 4 without a gap.
    w.Bits(5, 8).Bits(++seq, 32);
    for (char c : s) w.Bits(static_cast<uint8_t>(c), 8);
    w.Bits(0, 8);
  }
  // Built from the byte range, since the message is full of zeros that a C-string conversion would
  // stop at.
  return std::string(w.bytes.begin(), w.bytes.end());
}

// The MP3 target's first byte holds its options (rate, stereo, a copied stream, a seek).
bool Mp3Seeds(const fs::path& root) {
  TempTree tree;
  const std::string mono = EncodeMp3Tone(tree, "m.mp3", {1, 0.3, 44100, 64, false});
  const std::string stereo = EncodeMp3Tone(tree, "s.mp3", {2, 0.3, 44100, 128, true});
  // An ID3v1 tag is found at the very end of a file, so it is appended after the stream below,
  // while the ID3v2 picture tag goes in front of it.
  const std::string tag = Id3v1Tag("s", "x", "#UNCOMP 52992", "2002", "#MAXVOL 87.5");
  // For mp3_decode, 0x01 means 22050 Hz in mono. 0x3c means 44100 Hz, stereo, a copied stream and
  // a seek to 0.7, as 0x3c >> 5 is 1. 0x08 is 44100 Hz in mono with the copy. The music_track
  // target reads its byte differently: bit 0 clear chooses the MP3 name and the next two bits the
  // rate, so 0x00 plays at 22050 and 0x02 at 44100.
  return Seed(root, "mp3_decode", "mono.mp3", std::string(1, '\x01') + mono) &&
         Seed(root, "mp3_decode", "stereo.mp3", std::string(1, '\x3c') + stereo + tag) &&
         Seed(root, "mp3_decode", "silent.mp3", std::string(1, '\x08') + SilentMp3Frames(12, true)) &&
         Seed(root, "music_track", "stereo.mp3", std::string(1, '\x00') + stereo + tag) &&
         Seed(root, "music_track", "stereo44.mp3", std::string(1, '\x02') + stereo) &&
         Seed(root, "mp3_decode", "cover_art.mp3", std::string(1, '\x3c') + Id3v2PictureTag(9000) + stereo) &&
         Seed(root, "music_track", "cover_art.mp3", std::string(1, '\x00') + Id3v2PictureTag(9000) + stereo);
}

// Hierarchies at the loaders' limits: a child listed twice, the deepest chain taken, and a
// chunk whose offset chooses a neighbouring skeleton.
bool SkeletalEdgeSeeds(const fs::path& root) {
  // Each seed starts from a well-formed fixture and changes only what it is about, so a loader
  // gets past its other checks and reaches that case.
  GlaBuilder boneTwice = Chain3Skeleton();
  boneTwice.bones[2].listedTwice = true;
  GlmBuilder surfaceTwice = Chain3Mesh();
  surfaceTwice.hierarchy[3].listedTwice = true;
  Thk2Model offset = ChainThk2Model();
  offset.animIndexOffset = 1;
  offset.bolts.clear();  // its bone is beyond the neighbour's
  return Seed(root, "gla_load", "repeated_child.gla", boneTwice.Bytes()) &&
         Seed(root, "glm_load", "repeated_child.glm", surfaceTwice.Bytes()) &&
         Seed(root, "glm_load", "deep.glm",
              ChainedSurfacesMesh("models/test/chain3", 3, T2_MAX_HIERARCHY_DEPTH).Bytes()) &&
         Seed(root, "t2_chunk", "offset.thk2", Thk2Payload({offset}));
}

}  // namespace

// Takes one argument, the folder to fill, and returns 2 for wrong usage, 1 when a seed could not
// be written and 0 when all were. Several targets share a fixture: the same level, menu or mesh is
// written to each folder that can use it.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed directory>\n", argv[0]);
    return 2;
  }
  // The folder need not exist yet, since Seed creates missing parents along with the target's own
  // folder.
  const fs::path root = argv[1];
  // Mixes both comment styles, quoted and bare words, a semicolon and a variable. cmd_buffer gets
  // it as it stands; text_parse gets it with a backslash-separated key and value string added at
  // the end.
  const std::string script =
      "// a comment\nset a \"b c\"; echo $a\nbind x \"+forward\"\n/* block */ wait 2\nvstr a\n";
  // The doubled backslash in "One\\nTwo" puts a backslash and an n in the file, not a line break,
  // so the reader meets the escape itself.
  const std::string package =
      "VERSION 1\nCONFIG W:\\bin\\striped.cfg\nFILENOTES \"seed\"\nREFERENCE DONE\n"
      "LANG_ENGLISH \"Done\"\nREFERENCE LINE\nLANG_ENGLISH \"One\\nTwo\"\nENDMARKER\n";
  // Covers a bracketed list, a group inside a group and a value with spaces, each a separate way
  // for a pair to end.
  const std::string groups =
      "// music sets\nlevels\n{\n  name   demo\n  music  [ explore action ]\n  inner\n  {\n"
      "    key value with spaces\n  }\n}\n";
  // The small image seeds all encode this one 16 x 8 picture. The huge ones claim sizes near
  // integer limits instead: 23170 x 23170 at four bytes a pixel is 2,147,395,600, just under 2^31,
  // and 65535 x 65535 is 4,294,836,225 pixels, just under 2^32, with a single run of 128 pixels
  // behind it.
  const std::string picture = PatternRGBA(16, 8, 5);
  const std::string rgb = BottomUpRGB(picture, 16, 8);
  // Points into rgb's own storage, so rgb must stay alive and unchanged until both JPEG seeds are
  // encoded.
  const byte* rgbBytes = reinterpret_cast<const byte*>(rgb.data());
  // Some targets read options from a leading byte, made with std::string(1, c) because a "\0"
  // literal would convert to an empty string. For roq_decode, 0x0b is 8 + 2 + 1: a looping, held
  // film with the 256 texture limit; 0 leaves the options off and the limit at 2048. For
  // music_track, 1 is a WAV name at 22050 and 3 a WAV name at 44100, since 3 >> 1 is 1. For
  // music_data, 0 picks the level "demo" and 1 "alias". A target that changes how it decodes its
  // byte needs these changed too.
  const bool ok =
      Seed(root, "image_tga", "raw24.tga", TgaOf(picture, 16, 8, 2, 24, false)) &&
      Seed(root, "image_tga", "raw32top.tga", TgaOf(picture, 16, 8, 2, 32, true)) &&
      Seed(root, "image_tga", "grey.tga", TgaOf(picture, 16, 8, 3, 8, true)) &&
      Seed(root, "image_tga", "rle24.tga", TgaOf(picture, 16, 8, 10, 24, false)) &&
      Seed(root, "image_tga", "rle32.tga", TgaOf(picture, 16, 8, 10, 32, false)) &&
      Seed(root, "image_png", "rgb.png", EncodedPNG(rgb, 16, 8)) &&
      Seed(root, "image_jpeg", "q90.jpg", R_EncodeJPG(90, 16, 8, rgbBytes, 0)) &&
      Seed(root, "image_jpeg", "q50.jpg", R_EncodeJPG(50, 16, 8, rgbBytes, 0)) &&
      // Headers that claim far more pixels than their files hold.
      Seed(root, "image_jpeg", "huge.jpg", JpegClaiming(23170, 23170)) &&
      Seed(root, "image_png", "huge.png", PngClaiming(16384, 16384)) &&
      Seed(root, "image_tga", "huge_rle.tga", TgaFile(10, 24, 65535, 65535, 0, TgaRun(128, "\x01\x02\x03"))) &&
      Seed(root, "fs_pk3", "stored.pk3", Archive(false)) &&
      Seed(root, "fs_pk3", "deflated.pk3", Archive(true)) &&
      Seed(root, "cm_load", "room.bsp", RoomLevel().Bytes()) &&
      Seed(root, "cm_load", "demo.bsp", DemoRoomLevel().Bytes()) &&
      Seed(root, "cm_load", "patch.bsp", PatchLevel().Bytes()) &&
      Seed(root, "cm_load", "minimal.bsp", MinimalLevel(3).Bytes()) &&
      Seed(root, "cm_load", "many_clusters.bsp", ManyClustersLevel()) &&
      Seed(root, "cm_load", "costly_patch.bsp", CostlyPatchLevel()) &&
      Seed(root, "r_bsp_load", "room.bsp", RoomLevel().Bytes()) &&
      Seed(root, "r_bsp_load", "demo.bsp", DemoRoomLevel().Bytes()) &&
      Seed(root, "r_bsp_load", "drawing.bsp", DrawingLevel().Bytes()) &&
      Seed(root, "r_bsp_load", "patch.bsp", PatchLevel().Bytes()) &&
      Seed(root, "savegame", "seed.sav", Savegame()) &&
      Seed(root, "model_md3", "square.md3", SquareModel(3).Bytes()) &&
      Seed(root, "model_md3", "levels_of_other_frames.lods",
           Md3LevelSet(SquareModel(6).Bytes(), SquareModel(4).Bytes(), SquareModel(9).Bytes())) &&
      Seed(root, "model_md3", "level_a_skeleton.lods",
           Md3LevelSet(SquareModel(3).Bytes(), Chain3Skeleton().Bytes(), SquareModel(2).Bytes())) &&
      Seed(root, "model_md3", "coarsest_a_skeleton.lods",
           Md3LevelSet(SquareModel(3).Bytes(), SquareModel(2).Bytes(), Chain3Skeleton().Bytes())) &&
      Seed(root, "weather_cache", "two_zones.weather", WeatherCacheSeed()) &&
      Seed(root, "weather_commands", "storm.txt",
           "zone (-512 -512 0) (512 512 512)\nwindzone ( 0 0 0 ) ( 256 256 256 ) ( 0 400 0 )\nconstantwind (10 -20 0)\n"
           "gustingwind\nheavyrain\nacidrain\nfreeze\nfreeze\nspacedust 40\n") &&
      Seed(root, "weather_commands", "puffs.txt", "wind\nsand\nfog\nheavyrainfog\nlight_fog\nsnow\noutsideshake\n") &&
      Seed(root, "skin_parse", "default.skin", "head,models/h.tga\ntag_head\n\"torso_off\",*off\n// c\nlegs_off,models/l\n") &&
      Seed(root, "shader_parse", "generated.shader", GeneratedShaderScript("textures/gen", 0, 40)) &&
      Seed(root, "shader_registry", "generated.shader", GeneratedShaderScript("textures/gen", 0, 24)) &&
      Seed(root, "string_package", "menus.str", package) &&
      Seed(root, "group_pair", "dms.dat", groups) &&
      Seed(root, "text_parse", "script.txt", script + "\\name\\player\\model\\kyle") &&
      Seed(root, "cmd_buffer", "script.cfg", script) &&
      Seed(root, "key_bindings", "binds.cfg",
           "unbindall\nbind TAB \"echo a; echo b\"\nbind 0x22 +attack\nbind 0x81 shift2\nbind SHIFT_ENTER x\n"
           "bind \\ back\nbind \xe9 e\nbind JOY31 \"j /* k */ // l\"\nunbind TAB\nbindlist\n") &&
      Seed(root, "key_bindings", "longest.cfg",
           "bind b " + std::string(1012, 'b') + "\nbind c " + std::string(1013, 'c') + "\n") &&
      Seed(root, "roq_decode", "film.roq", std::string(1, '\0') + RoqSampleFilm(32, 32, 4)) &&
      Seed(root, "roq_decode", "wide_loop.roq", std::string(1, '\x0b') + RoqSampleFilm(64, 16, 3)) &&
      Seed(root, "cl_parse", "snapshot.msg", ServerMessage()) &&
      Seed(root, "cl_parse", "commands.msg", ServerCommandMessage()) &&
      Seed(root, "menu_parse", "test.menu", MinimalMenuSet().at("ui/test.menu")) &&
      Seed(root, "menu_parse", "generated.menu", GeneratedMenus(3, 8)) &&
      Seed(root, "menu_parse", "eof_in_item.menu", EndOfFileInsideItemMenu()) &&
      Seed(root, "menu_parse", "wrapped_rect.menu", WrappedRectMenu()) &&
      Seed(root, "menu_parse", "open_chain.menu", OpenChainMenus()) &&
      Seed(root, "menu_parse", "same_name_open.menu", SameNameOpenMenus(12)) &&
      Seed(root, "menu_parse", "nonfinite_rect.menu", NonFiniteRectMenu()) &&
      Seed(root, "menu_parse", "error_popup.menu", ErrorPopupMenu()) &&
      Seed(root, "menu_paint", "test.menu", MinimalMenuSet().at("ui/test.menu")) &&
      Seed(root, "menu_paint", "generated.menu", GeneratedMenus(3, 8)) &&
      Seed(root, "menu_paint", "error_popup.menu", ErrorPopupMenu()) &&
      Seed(root, "menu_input", "test.menu", MinimalMenuSet().at("ui/test.menu")) &&
      Seed(root, "menu_input", "controls.menu", ControlsMenuSet().at("ui/controls.menu")) &&
      Seed(root, "menu_input", "error_popup.menu", ErrorPopupMenu()) &&
      Seed(root, "menu_input", "generated.menu", GeneratedMenus(3, 8)) &&
      Seed(root, "menu_input", "same_name_open.menu", SameNameOpenMenus(12)) &&
      Seed(root, "menu_lists", "menus.txt", MinimalMenuSet().at("ui/menus.txt")) &&
      Seed(root, "menu_lists", "test.menu", MinimalMenuSet().at("ui/test.menu")) &&
      Seed(root, "player_files", "PlayerChoice.txt",
           PlayerChoiceText({{"menu/art/red", {"setcvar", "ui_char_color_red", "255"}}, {"menu/art/blue", {}}})) &&
      Seed(root, "player_files", "animation.cfg",
           AnimationCfgText({{"BOTH_WALK1", 10, 20, 0, 30}, {"BOTH_RUN1", 3, 8, -1, -20}})) &&
      Seed(root, "saber_parms", "sabers.sab",
           SaberFileText({{"single_1", {{"name", "Hilt one"}, {"saberType", "SABER_SINGLE"}, {"numBlades", "2"},
                                        {"saberLength2", "48"}, {"bladeStyle2Start", "1"}, {"noBlade2", "1"}}},
                          {"staff", {{"saberType", "SABER_STAFF"}, {"saberRadius", "-3"}}}})) &&
      Seed(root, "gla_load", "chain3.gla", Chain3Skeleton().Bytes()) &&
      Seed(root, "gla_load", "generated.gla", GeneratedSkeleton(3, 5).Bytes()) &&
      Seed(root, "glm_load", "chain3.glm", Chain3Mesh().Bytes()) &&
      Seed(root, "t2_chunk", "chain.thk2", Thk2Payload({ChainThk2Model()})) &&
      Seed(root, "t2_chunk", "two.thk2", Thk2Payload({ChainThk2Model(), ChainThk2Model(0)})) &&
      Seed(root, "t2_chunk", "empty.thk2", Thk2Payload({})) &&
      Seed(root, "glm_load", "generated.glm", GeneratedMesh("models/test/long", 3, 2, 40).Bytes()) &&
      Seed(root, "skeletal_draw", "chain3.glm", Chain3Mesh().Bytes()) &&
      Seed(root, "skeletal_draw", "spread.glm", GeneratedMesh("models/test/chain3", 3, 2, 700).Bytes()) &&
      Seed(root, "wav_load", "mono16.wav", std::string(1, '\1') + MonoWav16({0, 900, -900, 32767})) &&
      Seed(root, "wav_load", "mono8_11k.wav", std::string(1, '\2') + EightBitWav()) &&
      Seed(root, "wav_load", "data_first.wav", std::string(1, '\0') + DataFirstWav()) &&
      Seed(root, "music_track", "stereo.wav", std::string(1, '\1') + StereoWav()) &&
      Seed(root, "music_track", "mono8.wav", std::string(1, '\3') + EightBitWav()) &&
      Mp3Seeds(root) && SkeletalEdgeSeeds(root) &&
      Seed(root, "music_data", "demo_crlf.dat", std::string(1, '\0') + SampleMusicData()) &&
      Seed(root, "music_data", "alias_lf.dat", std::string(1, '\1') + SampleMusicData("\n")) &&
      Seed(root, "ambient_sets", "sound_crlf.txt", SampleAmbientSets()) &&
      Seed(root, "ambient_sets", "sound_lf.txt", SampleAmbientSets("\n")) &&
      Seed(root, "font_load", "grid.font", FontFuzzInput(0, GridFont().Bytes(), {}, {}, "^1Hi ^^2there\nok^")) &&
      Seed(root, "font_load", "korean.font", FontFuzzInput(3, GridFont(12).Bytes(), {}, {}, "a\xB0\xA1\xC8\xFE b")) &&
      Seed(root, "font_load", "thai.font",
           FontFuzzInput(7, GridFont().Bytes(), {0xA0, 0xA1, 0xA2A1, 0xD3}, {4, 5, 6, 7}, "_\xA1\xA2\xD3x")) &&
      Seed(root, "font_load", "russian.font", FontFuzzInput(1, GridFont(20).Bytes(), {}, {}, "abc\rdef")) &&
      // A command line, then a console event and a packet event (type, 16-bit length, data).
      Seed(root, "com_events", "line_and_events.bin",
           Raw("+set a \"b c\" +echo one" "\x01\x05\x00" "echo" "\0" "\x05\x04\x00\x01\x02\x03\x04")) &&
      // One event of each input kind: Escape pressed, a character, mouse motion, an axis.
      Seed(root, "com_events", "input_kinds.bin",
           Raw("\x00\x04\x00" "\x1b\x00\x01\x00" "\x01\x02\x00" "a\x00" "\x02\x04\x00" "\x10\x00\xf0\xff"
               "\x03\x04\x00" "\x06\x00\x00\x80")) &&
      // "exec " typed on the console line (the target types one more than each value), then
      // Tab, which completes a file name.
      Seed(root, "com_events", "complete_exec.bin",
           Raw("\x01\x02\x00" "d\x00" "\x01\x02\x00" "w\x00" "\x01\x02\x00" "d\x00" "\x01\x02\x00" "b\x00"
               "\x01\x02\x00" "\x1f\x00" "\x00\x04\x00" "\x09\x00\x01\x00")) &&
      // A connectionless packet whose address bytes name no address type.
      Seed(root, "com_events", "packet_bad_address.bin",
           Raw("\x05\x13\x00" "\x07\x00\x00\x00\x00\x00\x00\x00" "\xff\xff\xff\xff" "echo hi")) &&
      // Two selector bytes, then the message: bytes, a string and a line.
      Seed(root, "msg_read", "mixed.msg", Raw("\x04\x03\x07\x00\x01\x02" "hello" "\0" "line\nmore")) &&
      Seed(root, "sv_client_message", "getstatus.pkt", Raw("\0\xff\xff\xff\xff" "getstatus")) &&
      Seed(root, "sv_client_message", "after_channel.msg", Raw("\x05\x00\x00\x00\x00\x02\x00\x00\x00"));
  // The chain stops at the first failed write: seeds before it stay on disk and later ones are not
  // built, so a failed run can leave a partial corpus.
  if (!ok) {
    std::fprintf(stderr, "fuzz_seeds: could not write below %s\n", argv[1]);
    return 1;
  }
  return 0;
}
