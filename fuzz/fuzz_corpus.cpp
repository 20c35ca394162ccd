// fuzz_corpus OUTDIR: writes the seed corpus of every harness into
// OUTDIR/<harness>/, built with the test builders: songs, patches, banks,
// configuration texts and encoded data for each decoder (the decoder seeds
// start with the byte that selects the decoder and the way of reading).

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "rcp_seeds.h"
#include "support/archive_builder.h"
#include "support/deflate_bytes.h"
#include "support/fixture_files.h"
#include "support/gus_patch_writer.h"
#include "support/mod_builder.h"
#include "support/sf2_writer.h"
#include "support/smf_builder.h"

using namespace ondalyre::test;

namespace {

namespace fs = std::filesystem;

// zlib at its best compression with window bits -15 (raw deflate) or 31 (gzip member).
std::vector<uint8_t> compress(const std::vector<uint8_t>& in, int window_bits) {
  return deflate_bytes(in.data(), in.size(), 9, window_bits);
}

// ---- songs

std::vector<std::pair<std::string, Bytes>> songs() {
  // The position of an entry matters here: main() and write_archive_seeds() both take songs()[1]
  // as payload, so format1_three_tracks has to stay second. New songs belong after it.
  std::vector<std::pair<std::string, Bytes>> out;
  {
    SmfBuilder smf(0, 96);
    smf.track().note_on(0, 0, 60, 100).note_off(96, 0, 60);
    out.push_back({"format0", smf.build()});
  }
  {
    SmfBuilder smf(1, 480);
    SmfTrack& conductor = smf.track();
    // Tempo is in microseconds per quarter note, so 500000 is 120 beats a minute and 400000, two
    // quarters later at tick 960, is 150. Meta event 0x58 holds 4/4 time (the 2 is a power of
    // two), and 0x59 holds the key as a signed count of sharps, 0xFE being -2, two flats.
    conductor.tempo(0, 500000)
        .text(0, 3, "Title")
        .text(0, 1, "A comment")
        .meta(0, 0x58, Bytes{4, 2, 24, 8})
        .meta(0, 0x59, Bytes{0xFE, 0})
        .tempo(960, 400000);
    // The first argument of an event is the time since the one before it: 120 + 10 + 10 + 340 =
    // 480 puts the first note off exactly one quarter after its note on. The sustain pedal
    // (controller 64) goes down before the notes and comes up only after both note offs, so the
    // notes are released while it is held.
    SmfTrack& t = smf.track();
    t.program(0, 0, 5)
        .control(0, 0, 7, 100)
        .control(0, 0, 10, 20)
        .control(0, 0, 64, 127)
        .note_on(0, 0, 60, 90)
        .note_on(0, 0, 64, 90)
        .pitch_wheel(120, 0, 0x2400)
        .key_pressure(10, 0, 60, 40)
        .channel_pressure(10, 0, 50)
        .note_off(340, 0, 60)
        .note_off(0, 0, 64)
        .control(0, 0, 64, 0);
    SmfTrack& drums = smf.track();
    drums.running_status(false)
        .note_on(0, 9, 36, 127)
        .note_on(0, 9, 42, 80)
        .note_off(240, 9, 36)
        .note_off(0, 9, 42);
    out.push_back({"format1_three_tracks", smf.build()});
  }
  {
    SmfBuilder smf(1, 96);
    SmfTrack& t = smf.track();
    t.sysex(0, Bytes{0x7E, 0x7F, 0x09, 0x01, 0xF7});                    // GM on
    t.sysex(0, gs_data_set(0x40007F, Bytes{0x00}));                     // GS reset
    t.sysex(0, gs_data_set(0x401015, Bytes{0x01}));                     // drum part
    t.sysex(0, Bytes{0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});  // XG on
    t.sysex_escape(0, Bytes{0xF0, 0x41, 0xF7});
    // The order of these controllers carries their meaning. Bank select (0 and 32) comes before
    // the program change that applies it, and 101/100 choose the pitch bend range before data
    // entry (6) sets it to 12 semitones. 99/98 then select another parameter, so the second data
    // entry, 70, goes there and leaves the bend range alone.
    t.control(0, 0, 0, 1)
        .control(0, 0, 32, 0)
        .program(0, 0, 10)
        .control(0, 0, 101, 0)
        .control(0, 0, 100, 0)
        .control(0, 0, 6, 12)
        .control(0, 0, 99, 1)
        .control(0, 0, 98, 8)
        .control(0, 0, 6, 70)
        .note_on(0, 0, 70, 100)
        .note_off(48, 0, 70)
        .port(0, 1)
        .text(0, 5, "lyric");
    out.push_back({"sysex_and_rpn", smf.build()});
  }
  {
    SmfBuilder smf(2, 0xE728);  // SMPTE -25 fps, 40 ticks a frame
    // At 25 frames of 40 ticks there are 1000 ticks a second, so this note lasts 40 ms whatever
    // the tempo.
    smf.track().note_on(0, 1, 50, 64).note_off(40, 1, 50);
    smf.track().note_on(10, 2, 55, 64).note_off(40, 2, 55);
    out.push_back({"format2_smpte", smf.build()});
  }
  {
    SmfBuilder smf(0, 96);
    // A MacBinary header is 128 bytes long; zeros of that length are enough to move the MThd chunk
    // away from the start of the file.
    smf.prefix = Bytes(128, 0);
    smf.track().note_on(0, 0, 60, 100).note_off(96, 0, 60);
    out.push_back({"macbinary", smf.build()});
  }
  {
    SmfBuilder smf(1, 96);
    // The fields disagree with the content on purpose: a standard header length is 6, three tracks
    // are claimed for the one added, and the text event announces 40 bytes but carries the five of
    // "short".
    smf.header_length = 10;
    smf.track_count_field = 3;
    SmfTrack& t = smf.track();
    t.note_on(0, 0, 60, 100).meta_with_length(0, 1, 40, bytes_of_text("short"));
    t.auto_end = false;
    out.push_back({"lying_lengths", smf.build()});
  }
  {
    SmfBuilder smf(1, 96);
    SmfTrack& t = smf.track();
    // With a chunk name other than MTrk in first place, a reader has to step over this chunk to
    // find the real track. That track then waits 0x0FFFFFFF ticks, the largest value a four-byte
    // variable-length number can hold (28 bits).
    t.chunk_id = "XXXX";
    smf.track().note_on(0, 3, 40, 1).delta(0x0FFFFFFF).note_off(0, 3, 40);
    out.push_back({"odd_chunk_long_delta", smf.build()});
  }
  // A signature line alone, with no song behind it, so a reader that recognises the format by
  // these bytes meets the end of the data at once.
  out.push_back({"rcp_magic", bytes_of_text("RCM-PC98V2.0(C)COME ON MUSIC\r\n")});
  return out;
}

// ---- patches

std::vector<std::pair<std::string, std::vector<uint8_t>>> patches() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  out.push_back({"simple", write_gus_patch(simple_patch(sine_wave(200, 4, 12000)))});
  {
    GusPatchSpec spec;
    GusSampleSpec a;
    a.values = saw_wave(300, 30);
    a.sixteen_bit = false;
    a.unsigned_data = true;
    a.looping = true;
    a.sustain = true;
    a.envelope = true;
    a.loop_start = 30;
    a.loop_end = 270;
    a.loop_fractions = 0x53;
    a.envelope_rates = {20, 40, 63, 10, 5, 2};
    a.envelope_offsets = {250, 200, 180, 20, 10, 0};
    a.tremolo_sweep = 10, a.tremolo_rate = 20, a.tremolo_depth = 30;
    a.vibrato_sweep = 5, a.vibrato_rate = 40, a.vibrato_depth = 50;
    // Frequencies are in thousandths of a hertz: 8176 is 8.176 Hz (MIDI note 0) and 261626 is
    // middle C. Sample b begins at 261627, so the two ranges meet without overlapping.
    a.low_frequency = 8176, a.high_frequency = 261626;
    GusSampleSpec b;
    b.values = sine_wave(400, 8, 20000);
    b.looping = true;
    b.pingpong = true;
    b.reversed = true;
    b.loop_start = 100;
    b.loop_end = 300;
    b.low_frequency = 261627;
    b.root_frequency = 523251;
    b.sample_rate = 22050;
    b.panning = 15;
    spec.samples = {a, b};
    out.push_back({"two_samples_looped", write_gus_patch(spec)});
    // The spec just written is changed and written again, so this seed has the same two samples
    // and differs only in its prefix and its magic.
    spec.macbinary = true;
    spec.magic = "GF1PATCH100";
    out.push_back({"macbinary_v100", write_gus_patch(spec)});
  }
  {
    GusPatchSpec spec = simple_patch(sine_wave(100, 2, 8000));
    // Only 100 values are stored, at most 200 bytes, so both the data length and the loop end
    // point far past them.
    spec.samples[0].data_length_bytes = 100000;
    spec.samples[0].loop_end_bytes = 5000;
    spec.sample_count = 4;
    out.push_back({"lying_lengths", write_gus_patch(spec)});
  }
  // main() adds the extension, so this file is still called gzip.pat, and only its content tells
  // that it is compressed.
  out.push_back({"gzip", compress(write_gus_patch(simple_patch(sine_wave(300, 6, 10000))), 31)});
  return out;
}

// ---- SoundFont banks

std::vector<int16_t> sine_points(int count, int period) {
  // sine_wave() wants a number of cycles, so the period is converted: 800 points with a period of
  // 100 make 8 cycles. Dividing as double keeps a fractional cycle when the period does not divide
  // the count.
  return sine_wave(static_cast<size_t>(count), static_cast<double>(count) / period, 12000);
}

// Each block describes its banks with a fresh Sf2Spec. In the middle block one spec is written
// three times, with edits in between, so split_and_kits, version1 and rom_sample_bad_loop each
// build on the one before, and moving an edit changes the later seeds as well.
std::vector<std::pair<std::string, std::vector<uint8_t>>> banks() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  Sf2SampleSpec tone;
  tone.name = "tone";
  tone.data = sine_points(800, 100);
  tone.loop_start = 100;
  tone.loop_end = 700;
  Sf2SampleSpec hit = tone;
  hit.name = "hit";
  hit.data = sine_points(300, 20);
  hit.root_key = 36;
  hit.sample_rate = 22050;
  {
    Sf2Spec spec;
    spec.samples = {tone};
    // The numbers given to set() are SoundFont generator numbers; 54 is the sample mode, where 1
    // means a continuous loop. The format wants the sample or instrument link as the last
    // generator of a zone, which is why sample() and instrument() end the chains.
    spec.instruments.push_back({"inst", {Sf2Zone().set(54, 1).sample(0)}});
    spec.presets.push_back({"piano", 0, 0, {Sf2Zone().instrument(0)}});
    out.push_back({"one_preset", write_sf2(spec)});
  }
  {
    Sf2Spec spec;
    spec.samples = {tone, hit};
    // Instrument 0: a global zone, two key-split zones with envelopes,
    // filter, tuning and modulation generators.
    spec.instruments.push_back({"split",
                                {Sf2Zone().set(48, 200).set(34, -1200),
                                 Sf2Zone()
                                     .key_range(0, 59)
                                     .vel_range(0, 100)
                                     .set(8, 9000)
                                     .set(9, 100)
                                     .set(35, 2000)
                                     .set(36, -3000)
                                     .set(37, 300)
                                     .set(38, 1000)
                                     .set(51, -2)
                                     .set(52, 30)
                                     .set(54, 1)
                                     .sample(0),
                                 Sf2Zone()
                                     .key_range(60, 127)
                                     .set(17, 300)
                                     .set(17, -200)
                                     .set(0, 10)
                                     .set(1, 5)
                                     .set(2, -10)
                                     .set(3, -5)
                                     .set(45, 4)
                                     .set(50, 2)
                                     .set(58, 72)
                                     .set(54, 3)
                                     .sample(0)}});
    // Instrument 1: drum hits with exclusive classes and fixed keys.
    spec.instruments.push_back(
        {"kit",
         {Sf2Zone().key_range(35, 36).set(57, 1).set(46, 40).set(47, 100).sample(1),
          Sf2Zone().key_range(38, 40).set(57, 1).set(56, 50).set(5, 100).set(21, -500).sample(1)}});
    // The first zone names no instrument, which makes it the global zone of the preset. Generator
    // 43 is the key range with the low key in the low byte, so 0x7F00 is keys 0 to 127.
    spec.presets.push_back(
        {"split", 3, 0, {Sf2Zone().set(43, 0x7F00), Sf2Zone().set(51, 1).instrument(0)}});
    spec.presets.push_back({"variation", 3, 8, {Sf2Zone().key_range(40, 90).instrument(0)}});
    // Bank 128 is where SoundFont files keep percussion presets; the program number then picks the
    // kit.
    spec.presets.push_back({"kit", 0, 128, {Sf2Zone().instrument(1)}});
    // The second zone covers key 38 alone, which the first zone covers too, so that key matches
    // two zones and is layered while other keys match one.
    spec.presets.push_back(
        {"kit 25", 25, 128, {Sf2Zone().instrument(1), Sf2Zone().key_range(38, 38).instrument(1)}});
    out.push_back({"split_and_kits", write_sf2(spec)});
    spec.version = 1;
    out.push_back({"version1", write_sf2(spec)});
    spec.version = 2;
    // 0x8001 is the SoundFont type for a mono sample held in ROM, whose data is not in the file.
    // The loop end set next, 100000, lies far beyond the 800 points of the tone.
    spec.samples[1].type = 0x8001;
    spec.samples[0].header_loop_end = 100000;
    // A complete RIFF chunk of an unknown kind: the name, the length 4 in little-endian order,
    // then four bytes of data.
    spec.trailing_bytes = {'J', 'U', 'N', 'K', 4, 0, 0, 0, 1, 2, 3, 4};
    spec.extra_info_chunks.push_back({"INAM", bytes_of_text("Name\0")});
    out.push_back({"rom_sample_bad_loop", write_sf2(spec)});
  }
  {
    Sf2Spec spec;
    Sf2SampleSpec left = tone, right = tone;
    // SoundFont type 4 is a left sample and 2 a right one. Generator 17 is pan in tenths of a
    // percent, so -500 and 500 below send the two hard to the matching sides.
    left.type = 4;
    right.type = 2;
    spec.samples = {left, right};
    spec.instruments.push_back(
        {"stereo", {Sf2Zone().set(17, -500).sample(0), Sf2Zone().set(17, 500).sample(1)}});
    spec.presets.push_back({"stereo", 1, 0, {Sf2Zone().instrument(0)}});
    out.push_back({"stereo_pair", write_sf2(spec)});
  }
  return out;
}

// ---- configuration texts

std::vector<std::pair<std::string, std::string>> configs() {
  // Some texts depend on config_fuzz.cpp. The "source" entry names inc.cfg and loop.cfg, which
  // that harness creates, and missing.cfg, which it does not. No `opt` here may be followed by a
  // word starting with h, because the harness skips such inputs and the seed would be wasted. A
  // doubled backslash puts a single one in the text, so the `opt -x` line holds \n as two
  // characters.
  return {
      {"banks",
       "dir /nonexistent\nbank 0\n0 acpiano amp=120 pan=left keep=env strip=tail\n"
       "1 piano#1\n2 organ note=40 amp=900 pan=right\n3 x pan=center comm=First,One\n"
       "drumset 0\n35 kick note=36 keep=loop\n36 snare strip=loop strip=env\n"},
      {"progbase", "progbase 1\nbank 0\n1 piano\ndrumset 1\n35 kick note=36\nbank 5 128 organ\n"},
      {"extensions",
       "#extension comm 5 Grand,Piano\n#extension timeout 6 -3\n#extension copydrumset 0\n"
       "bank 0\n1 a amp=50\n2 b\nundef 2\nbank 4\ncopybank 0\ndrumset 3\ncopydrumset 99\n"},
      {"maps",
       "map xg 0 0 0 1\nprogbase 1\nmap sc88drum 1 2 9 3\nmap gs 1 2 3 4\n"
       "drumset 1\naltassign 35-38 -5 60-\ndefault acpiano\nbank 0\naltassign 5\n"
       "drumset 2\naltassign clear\n"},
      {"options",
       "opt -a\nopt f\nopt -p64\nopt p 64\nopt s 22050\nopt -EFreverb=2\nopt A120\n"
       "opt -x bank\\n0\\n3\\sfoo\nopt -Q 10\nopt -R1\nopt -C20\nopt -L /nonexistent\n"},
      {"soundfonts",
       "soundfont bank.sf2 order=1 cutoff=0 reso=1 amp=50\nfont exclude 0 1 2\n"
       "font order 1 0 -1\nsoundfont bank.sf2 remove\nfont exclude 3\n"},
      {"source", "source inc.cfg missing.cfg\nsource loop.cfg\nopt -c inc.cfg\n"},
      {"errors",
       "nonsense\nbank 99999999999999\nmap xg -99999999999 0 0 0\n0 y\nbank\n"
       "drumset 0\n200 z\naltassign\nfont order\n\"quoted name\" 1\n"
       "bank 0\n0 " +
           std::string(300, 'y') + "\n"},
      {"continuations", "bank 0 \\\n 1 \\\n piano\r\n\tbank\t1\t#c\n2\tharp\tamp=10\n"},
  };
}

// ---- modules

std::vector<std::pair<std::string, std::vector<uint8_t>>> modules() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  {
    ModBuilder mod(4);
    mod.title = "Seed";
    mod.sample(1, mod_sine(64, 4)).name = "sine";
    ModSampleSpec& loop = mod.sample(2, mod_sine(256, 8));
    loop.name = "loop";
    loop.finetune = -2;
    loop.volume = 40;
    loop.loop_start = 64;
    loop.loop_length = 128;
    mod.order = {0, 1, 0};
    // A cell is placed by pattern, row and channel, and holds sample, period, effect and
    // parameter. Period 214 is half of 428 and so sounds an octave higher; effect 0xC sets the
    // volume, here to 0x30, or 48 of 64.
    mod.cell(0, 0, 0, {1, 428}).cell(0, 0, 1, {2, 214, 0xC, 0x30});
    mod.cell(0, 4, 0, {0, 404, 3, 4}).cell(0, 8, 1, {0, 0, 4, 0x46});
    mod.cell(0, 12, 2, {2, 440, 9, 2}).cell(0, 16, 3, {1, 856, 0xA, 0x02});
    // Effect 0xF has two meanings split at 32: the 3 sets ticks per row, the 140 sets the tempo in
    // beats per minute.
    mod.cell(0, 20, 0, {0, 0, 0xF, 3}).cell(0, 24, 1, {0, 0, 0xF, 140});
    // The parameter of a pattern break (0xD) is read as two decimal digits, so 0x16 means row 16
    // of the next position, not row 22.
    mod.cell(0, 28, 2, {0, 0, 0xE, 0x91}).cell(0, 32, 3, {0, 0, 0xD, 0x16});
    mod.cell(1, 0, 0, {2, 320}).cell(1, 1, 1, {0, 0, 0xB, 0});
    out.push_back({"effects", mod.build()});
  }
  for (const auto& [channels, id] : std::vector<std::pair<int, std::string>>{
           {6, "6CHN"}, {8, "FLT8"}, {16, "16CN"}, {32, "32CN"}}) {
    ModBuilder mod(channels, id);
    mod.sample(1, mod_sine(128, 4));
    // Each channel gets a note on its own row with its own period. With 32 channels the last is
    // row 31 and period 214 + 124 = 338, so the remainder by 64 only guards against a channel
    // count above the rows of a pattern.
    for (int j = 0; j < channels; ++j) mod.cell(0, j % 64, j, {1, 214 + 4 * j});
    out.push_back({"channels_" + id, mod.build()});
  }
  {
    ModBuilder mod(4);
    mod.sample(1, mod_sine(64, 4)).length_words = 4000;  // beyond the file
    mod.sample(2, mod_sine(64, 4)).loop_start = 200;     // loop beyond the data
    // The order table of a module has 128 entries, so a song length of 200 runs past it.
    mod.song_length = 200;
    mod.order = {0, 3};
    // Sample 31 is the last one a module header describes, and 40 is beyond it.
    mod.cell(0, 0, 0, {31, 100}).cell(0, 1, 0, {40, 1800});
    std::vector<uint8_t> bytes = mod.build();
    // Sample data comes last in a module, so the cut takes its final 30 bytes and leaves header
    // and patterns whole.
    bytes.resize(bytes.size() - 30);
    out.push_back({"lying_header", bytes});
  }
  {
    ModBuilder mod(4);
    mod.sample(1, mod_sine(64, 4));
    mod.cell(0, 0, 0, {1, 428});
    std::vector<uint8_t> bytes(128, 0);
    const std::vector<uint8_t> body = mod.build();
    bytes.insert(bytes.end(), body.begin(), body.end());
    out.push_back({"macbinary", bytes});
  }
  return out;
}

// ---- WRD scripts; the first byte picks the divisions (1 + 8 * byte)

std::vector<std::pair<std::string, std::string>> wrd_scripts() {
  // The literals are broken after \xa0 because a hex escape takes in every hex digit that follows:
  // joined to the next piece, \xa0d would be read as one escape.
  return {
      {"commands",
       "@STARTUP(427);\n@COLOR(17)@LOCATE(3;4)@TCLS(1,1,80,25,18,42)\nHello\n"
       "@ESC(2J)@ESC(>5h)@GLINE(1,2,3,4,5,6,7)@GCIRCLE(1,2,3,4,5)@GMOVE(1,2,3,4,5,6,7,8,9)\n"
       "@PAL(#3,FFF,0,0,0,0,0,0,0,0,0,0,0,0,0,0,A)@MAG(pic.mag,,5,0,2)@PLOAD(p)@PATH(d)\n"
       "^FONTP(1,$10,,3)^REGSAVE(1,2)^XCOPY(1,2,3,4,5,6,7,8,9)^VSGE(1)\n^VSRES;\n"
       "@FADE(0,15,10)@INKEY(0)@WAIT(3,24)@REST(1)@OFFSET(1)@END()@STOP()\n@REM tail;\n"},
      {"text_modes",
       "#heading\n@WMODE(1,1)\nab\\|_c;\n|\x82\xa0"
       "xy|\n\x82\xa0"
       "d\n@WMODE(0,0)\n"
       "\033[31mred\033[41m\033[2;5Hat\033[K\033[M\033[L\033D\033E\033M\033*\a\t\b\r\n"
       "line;\n@WAIT(1,0);\n"},
      {"bad", "@COLOR(1)x\n@\x01\x02\n@REM(open\n@WAIT(-5,99999999999)\n@LOCATE(70000,-2)\n" +
                  std::string(300, 'a') + "\n@FADE(0,0,30000)\n\x1a@COLOR(2)\n"},
  };
}

// ---- archives, and the explode and LZH data; the first byte selects

std::vector<uint8_t> with_byte(uint8_t first, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out{first};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Packs the same few payloads into every archive kind, then compresses them alone for the explode
// and LZH harnesses. The result is false if any write failed, but since `ok &=` always evaluates
// its right side, the remaining files are still written.
bool write_archive_seeds(const fs::path& top) {
  bool ok = true;
  const Bytes song = songs()[1].second;
  const Bytes text = bytes_of_text("bank 0\n0 piano.pat amp=100\nsource more.cfg\n");
  const Bytes mixed = sample_data(3000, 5);
  const fs::path archive = top / "archive_fuzz";
  // Kind in bits 0-2 (tar, tgz, zip, lzh, mail), seekable in bit 3.
  const Bytes tar = tar_archive({{"dir/", {}, '5'}, {"a.mid", song}, {"b.cfg", text}});
  const Bytes zip = zip_archive({{"a.mid", song, ZIP_DEFLATE},
                                 {"b.cfg", text, ZIP_IMPLODE, true, true},
                                 {"c.bin", mixed, ZIP_IMPLODE, false, false},
                                 {"d.bin", mixed, ZIP_SHRINK}});
  std::vector<LzhMember> lzh(5);
  lzh[0] = {"a.mid", song, "-lh5-", 0};
  lzh[1] = {"b.cfg", text, "-lh0-", 1, 'M', "SUB"};
  lzh[2] = {"c.bin", mixed, "-lh6-", 2};
  lzh[3] = {"d.bin", mixed, "-lh1-", 1, 'U'};
  lzh[4] = {"e.bin", mixed, "-lz5-", 2, 'm', "x/y"};
  // The last attachment is the ZIP archive built above, so this seed holds an archive inside an
  // archive.
  const std::string mail = mime_mail({{"a.mid", song, "base64"},
                                      {"b.cfg", text, "quoted-printable"},
                                      {"c.bin", mixed, "X-uuencode"},
                                      {"d.bin", mixed, "binhex"},
                                      {"pack.zip", zip, "base64"}});
  // The order must match the table of kinds in archive_fuzz.cpp, since the index becomes the low
  // bits of the first byte. ZIP with seeking is 2 | 8 = 10, which the harness takes apart again
  // into kind 2 and the seek bit.
  const std::pair<const char*, Bytes> kinds[] = {
      {"tar", tar},
      {"tgz", deflate_bytes(tar.data(), tar.size(), 6, 31)},
      {"zip", zip},
      {"lzh", lzh_archive(lzh)},
      {"mail", bytes_of_text(mail)},
  };
  for (int k = 0; k < 5; ++k)
    for (int seekable : {0, 8})
      ok &= write_fixture_file(archive, std::string(kinds[k].first) + (seekable ? "_seek" : "_seq"),
                               with_byte(static_cast<uint8_t>(k | seekable), kinds[k].second));
  // The byte 8 is kind 0, tar, with the seek bit set.
  ok &=
      write_fixture_file(archive, "tar_prefix", with_byte(8, tar_archive({{"a.mid", song}}, true)));

  const fs::path explode = top / "explode_fuzz";
  // Bits 2-3 tell the harness which unpacked size to pass on. Even variants set bit 2 (0 becomes
  // 4, 2 becomes 6) and get four times the input size; odd ones leave it clear and get -1, size
  // unknown. The variant also decides both flags of implode_bytes(), so data and selector must
  // change together.
  for (int variant = 0; variant < 4; ++variant)
    for (const auto& [label, data] : {std::pair{"song", song}, std::pair{"mixed", mixed}})
      ok &= write_fixture_file(explode, std::string(label) + "_" + std::to_string(variant),
                               with_byte(static_cast<uint8_t>(variant | (variant & 1 ? 0 : 4)),
                                         implode_bytes(data, variant < 2, (variant & 1) == 0)));

  const fs::path lzh_dir = top / "lzh_fuzz";
  const char* methods[] = {"-lh1-", "-lh4-", "-lh5-", "-lh6-", "-lzs-", "-lz5-"};
  // The position in methods[] is both the low part of the selector byte and the number in the file
  // name, so the order of that table must not change on its own.
  for (int m = 0; m < 6; ++m)
    for (const auto& [label, data] : {std::pair{"song", song}, std::pair{"mixed", mixed}})
      ok &= write_fixture_file(
          lzh_dir, std::string(label) + "_" + std::to_string(m),
          with_byte(static_cast<uint8_t>(m | 8), lzh_compress(data, methods[m])));
  return ok;
}

// ---- decoder inputs; the first byte: decoder in bits 0-2, reading in the rest

std::string base64(const std::vector<uint8_t>& data) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < data.size(); i += 3) {
    const size_t n = std::min<size_t>(3, data.size() - i);
    unsigned v = 0;
    for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? data[i + k] : 0u);
    // A group of n bytes fills n + 1 characters and the rest is padding: one byte gives two
    // characters and "==", three bytes give four and no padding.
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[v >> (18 - 6 * k) & 63] : '=';
    // Ends the line after every 57 bytes, which are 76 characters. The index moves in threes, so
    // 54 is the start of the last group in a line.
    if (i % 57 == 54) out += "\r\n";
  }
  return out;
}

std::string quoted_printable(const std::vector<uint8_t>& data) {
  std::string out;
  int column = 0;
  for (uint8_t c : data) {
    char piece[4];
    // CR and LF fall outside this range and are written as =0D and =0A, so the only real line
    // breaks in the text are the soft ones added below.
    if ((c >= 33 && c <= 126 && c != '=') || c == ' ') {
      piece[0] = static_cast<char>(c), piece[1] = 0;
    } else {
      std::snprintf(piece, sizeof piece, "=%02X", c);
    }
    // The test comes before the piece is added, so a line can stand at 70 and still take three
    // characters; with the closing "=" it has at most 74, within the limit of 76 for this
    // encoding.
    if (column > 70) out += "=\r\n", column = 0;
    out += piece;
    column += static_cast<int>(std::string(piece).size());
  }
  return out;
}

std::string uuencode(const std::vector<uint8_t>& data) {
  // Zero is written as a backquote instead of the space that v + 32 would give, so no line depends
  // on spaces surviving.
  auto ch = [](unsigned v) { return static_cast<char>(v == 0 ? '`' : v + 32); };
  // The decoder starts after the "begin" line (its caller reads that).
  std::string out;
  for (size_t i = 0; i < data.size(); i += 45) {
    const size_t n = std::min<size_t>(45, data.size() - i);
    // The length counts data bytes, not characters: a full line of 45 starts with 'M' (77). A
    // short last group is still padded to four characters, and this count tells the decoder how
    // many bytes to keep.
    out += ch(static_cast<unsigned>(n));
    for (size_t k = 0; k < n; k += 3) {
      unsigned v = 0;
      for (size_t j = 0; j < 3; ++j) v = v << 8 | (k + j < n ? data[i + k + j] : 0u);
      for (int s = 18; s >= 0; s -= 6) out += ch(v >> s & 63);
    }
    out += '\n';
  }
  // The line with only a backquote has length zero and marks the end of the data before "end".
  return out + "`\nend\n";
}

// BinHex 4.0 text of a file with this data fork; `rle` codes runs with 0x90.
std::string binhex(const std::string& name, const std::vector<uint8_t>& data, bool rle) {
  std::vector<uint8_t> raw;
  raw.push_back(static_cast<uint8_t>(name.size()));
  raw.insert(raw.end(), name.begin(), name.end());
  raw.push_back(0);
  for (char c : std::string("MidiTVOD")) raw.push_back(static_cast<uint8_t>(c));
  // Two bytes of Finder flags follow the file type and creator. Next come the lengths of the data
  // fork and the resource fork, and the 3 given for the latter must match the bytes r, s, c near
  // the end.
  raw.insert(raw.end(), {0, 0});
  auto be32 = [&](size_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
      raw.push_back(static_cast<uint8_t>(v >> shift & 0xFF));
  };
  be32(data.size());
  be32(3);
  // These two bytes, and the pairs after each fork, stand where BinHex keeps its checksums; they
  // are fixed numbers and are not computed from the data.
  raw.insert(raw.end(), {0x12, 0x34});
  raw.insert(raw.end(), data.begin(), data.end());
  raw.insert(raw.end(), {0x56, 0x78, 'r', 's', 'c', 0x9A, 0xBC});
  std::vector<uint8_t> coded;
  for (size_t i = 0; i < raw.size();) {
    size_t run = 1;
    while (rle && i + run < raw.size() && raw[i + run] == raw[i] && run < 255) ++run;
    coded.push_back(raw[i]);
    // 0x90 is the run marker, so the byte itself is always written as 0x90 0x00, even when `rle`
    // is false.
    if (raw[i] == 0x90) coded.push_back(0);
    // The count includes the byte already written: forty times 'a' becomes 'a', 0x90, 40. A pair
    // is written out as it is, since the coded form takes three bytes. The count has one byte,
    // which is why a run stops at 255.
    if (run >= 3) {
      coded.push_back(0x90);
      coded.push_back(static_cast<uint8_t>(run));
      i += run;
    } else {
      ++i;
    }
  }
  static const char kAlphabet[] =
      "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
  // The decoder starts after the opening colon (its caller finds that).
  std::string text;
  // Starts at 1 to count the opening colon, which is not in this text: the first line gets 63
  // characters here and later ones 64.
  size_t column = 1;
  for (size_t i = 0; i < coded.size(); i += 3) {
    const size_t n = std::min<size_t>(3, coded.size() - i);
    unsigned v = 0;
    for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? coded[i + k] : 0u);
    // BinHex has no padding character, so a last group of n bytes simply ends after n + 1
    // characters.
    for (size_t k = 0; k < n + 1; ++k) {
      text += kAlphabet[v >> (18 - 6 * k) & 63];
      if (++column == 64) text += "\n", column = 0;
    }
  }
  return text + ":\n";
}

// Packs the byte that decoder_fuzz.cpp takes apart: decoder 4 with reading 1 gives 4 | 8 = 12. The
// decoder must stay below 8 or it would spill into the reading bits.
std::vector<uint8_t> with_selector(int decoder, int reading, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out{static_cast<uint8_t>(decoder | reading << 3)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace

// Fills one directory per harness under the given one. A failed write does not stop the run, so
// one call leaves as many seeds as it can; the exit code is then 1, against 2 for wrong usage.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  const fs::path top = argv[1];
  bool ok = true;
  const fs::path smf = top / "smf_fuzz";
  for (const auto& [name, bytes] : songs()) ok &= write_fixture_file(smf, name + ".mid", bytes);
  for (const auto& [name, bytes] : rcp_seeds())
    ok &= write_fixture_file(top / "rcp_fuzz", name, bytes);
  const fs::path patch = top / "patch_fuzz";
  for (const auto& [name, bytes] : patches()) ok &= write_fixture_file(patch, name + ".pat", bytes);
  const fs::path soundfont = top / "soundfont_fuzz";
  for (const auto& [name, bytes] : banks())
    ok &= write_fixture_file(soundfont, name + ".sf2", bytes);
  const fs::path mod = top / "mod_fuzz";
  for (const auto& [name, bytes] : modules()) ok &= write_fixture_file(mod, name + ".mod", bytes);
  const fs::path config = top / "config_fuzz";
  for (const auto& [name, text] : configs())
    ok &= write_fixture_file(config, name + ".cfg", bytes_of_text(text));

  const fs::path wrd = top / "wrd_fuzz";
  for (const auto& [name, text] : wrd_scripts()) {
    // The number of divisions is 1 + 8 * byte, so these give 473, 1 and 89; the byte also goes
    // into the file name to keep the three apart.
    for (const uint8_t divisions : {uint8_t{59}, uint8_t{0}, uint8_t{11}}) {
      std::vector<uint8_t> seed{divisions};
      seed.insert(seed.end(), text.begin(), text.end());
      ok &= write_fixture_file(wrd, name + "_" + std::to_string(divisions), seed);
    }
  }

  const fs::path decoder = top / "decoder_fuzz";
  std::vector<uint8_t> payload = songs()[1].second;
  // The bytes after the song are there for the BinHex seeds: single 0x90 values need the escape,
  // and the two stretches of 40 equal bytes, one of them 0x90 itself, need the run code.
  for (int i = 0; i < 300; ++i) payload.push_back(static_cast<uint8_t>(i % 7 == 0 ? 0x90 : i * 37));
  payload.insert(payload.end(), 40, 0x90);
  payload.insert(payload.end(), 40, 'a');
  // The number is the decoder as open_decoder() in decoder_fuzz.cpp counts them, and it also
  // indexes decoder_names below.
  const std::vector<std::pair<int, std::string>> texts = {
      {0, uuencode(payload)},
      {1, base64(payload)},
      {2, quoted_printable(payload)},
      {3, binhex("song.mid", payload, false)},
      {3, binhex("runs.mid", payload, true)},
  };
  const char* const decoder_names[] = {"uudecode", "base64", "qp", "binhex"};
  int n = 0;
  for (const auto& [which, text] : texts) {
    // Each text gets three of the six ways of reading. Since n runs on across texts, its low bit
    // flips from one text to the next: the first gets readings 0, 3 and 4, the second 1, 2 and 5,
    // and so on in turn.
    for (int reading = 0; reading < 6; reading += 2) {
      const std::string name = std::string(decoder_names[which]) + "_" + std::to_string(n);
      ok &= write_fixture_file(decoder, name,
                               with_selector(which, reading + (n & 1), bytes_of_text(text)));
      ++n;
    }
  }
  const std::vector<uint8_t> deflated = compress(payload, -15);
  const std::vector<uint8_t> gzipped = compress(payload, 31);
  std::vector<uint8_t> gzip_with_name = gzipped;
  gzip_with_name[3] |= 0x08;  // FNAME
  // The flag set above announces a file name, which belongs right after the fixed ten-byte header
  // and ends with a zero byte. The trailer covers only the unpacked data, so it remains valid.
  gzip_with_name.insert(gzip_with_name.begin() + 10, {'s', '.', 'm', 'i', 'd', 0});
  for (int reading = 0; reading < 6; ++reading) {
    ok &= write_fixture_file(decoder, "deflate_" + std::to_string(reading),
                             with_selector(4, reading, deflated));
    ok &= write_fixture_file(decoder, "gzip_" + std::to_string(reading),
                             with_selector(5, reading, gzipped));
  }
  ok &= write_fixture_file(decoder, "gzip_name", with_selector(5, 5, gzip_with_name));
  // Decoder 6 is told a compressed size of 64 whatever the real length, so this seed tests a
  // stream with a limit on its input.
  ok &= write_fixture_file(decoder, "deflate_sized", with_selector(6, 1, deflated));
  // The wrapping runs opposite to decoding: decoder 7 removes quoted-printable first and base64
  // from the result, so base64 has to be applied first here.
  ok &= write_fixture_file(
      decoder, "qp_base64",
      with_selector(7, 5, bytes_of_text(quoted_printable(bytes_of_text(base64(payload))))));
  ok &= write_archive_seeds(top);
  if (!ok) {
    std::fprintf(stderr, "%s: cannot write the corpus under %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
