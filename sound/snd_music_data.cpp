// The dynamic music's data: a level's pieces, entry markers, exits and exit times read from
// "ext_data/dms.dat" through the group/pair parser, and the rules the music player asks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cvar.h"
#include "core/files.h"
#include "core/generic_parser.h"
#include "sound/snd_mp3.h"
#include "sound/sound.h"

namespace {

// The one file all levels' dynamic music comes from; Music_Parse_Error quotes this name whatever
// the error was.
const char sFILENAME_DMS[] = "ext_data/dms.dat";
constexpr int kMaxLineLength = 1023;
// Counts the "uses" links followed, not the lookups: the level's own entry plus nine links makes
// ten entries at most. A ring of entries that use each other therefore ends as not found instead
// of looping for good.
constexpr int kMaxUsesHops = 9;

using MusicData_t = std::map<std::string, MusicFile_t, MusicNameLess>;
// Null until BeginLevel first runs, which is why the lookups test it. The keys are "explore",
// "action", "boss" and "death", not the names of the music files.
MusicData_t* MusicData;
// The fallback level for Music_DynamicDataAvailable when it is called without a label.
char gsLevelNameFromServer[MUSIC_NAME_SIZE];
// The level that was asked for. It stays as asked while "uses" is followed, so BeginLevel can
// recognise a repeated request.
char gsLevelNameForCompare[MUSIC_NAME_SIZE];
// The level whose directory holds the pieces: the last entry reached through "uses".
char gsLevelNameForLoad[MUSIC_NAME_SIZE];
// Differs from gsLevelNameForLoad only when "useboss" borrows another level's boss piece.
char gsLevelNameForBossLoad[MUSIC_NAME_SIZE];
int iCallCount;
// -1 matches no marker index, so the first pick is never moved on.
int iPrevRandomNumber = -1;

// Besides printing, this empties the whole level's data, so a half-read level is never played.
// References and iterators into the map are dead afterwards: callers inside such a loop have to
// return at once. The message is a finished string by then, so it may quote names from the map.
void Music_Parse_Error(const std::string& text) {
  Com_Printf("^1Error parsing music data ( in \"%s\" ):\n%s\n", sFILENAME_DMS, text.c_str());
  if (MusicData) MusicData->clear();
}

// Text beyond 511 characters is cut, which matters only for messages.
std::string Format(const char* fmt, const char* a, const char* b = "", const char* c = "") {
  char buf[512];
  snprintf(buf, sizeof(buf), fmt, a, b, c);
  return buf;
}

// Names from the data file fill 64-character fields: a longer one is the file's fault and
// is reported as such, so the level only goes without dynamic music.
bool NameFits(const char* name) {
  if (strlen(name) < MUSIC_NAME_SIZE) return true;
  Music_Parse_Error(Format("Name \"%s\" is too long (63 characters at most)\n", name));
  return false;
}

// On a name that is too long, dest stays untouched and the level's data is already cleared, so the
// caller only has to return false.
bool CopyName(char* dest, const char* name) {
  if (!NameFits(name)) return false;
  strcpy(dest, name);
  return true;
}

// Cuts silently at 63 characters, unlike CopyName. Use it for fixed text, for names already
// checked, or where a cut is acceptable.
void Copy63(char* dest, const char* src) {
  snprintf(dest, MUSIC_NAME_SIZE, "%s", src);
}

// Only the boss piece can live in another level's directory.
const char* PieceDirectory(const char* key) {
  return !Y_stricmp(key, "boss") ? gsLevelNameForBossLoad : gsLevelNameForLoad;
}

// "music/<dir>/<name>.mp3", or false when it would not fit the file name buffer.
bool PiecePath(char* out, const char* dir, const char* name) {
  // snprintf returns the length the full path needs, without the terminator, so 64 is already too
  // long. "music/", the slash and ".mp3" take 11 characters, which leaves 52 for directory and
  // name together: two names that each pass NameFits can still fail here.
  const int n = snprintf(out, MUSIC_NAME_SIZE, "music/%s/%s.mp3", dir, name);
  return n > 0 && n < MUSIC_NAME_SIZE;
}

// Lines end at a carriage return or a line feed (files written on either kind of system);
// a line runs to 1,023 characters at most, trailing blanks go and blank lines disappear.
std::string NormaliseText(const char* text, int length) {
  // For example, "a  \r\n\r\nb" becomes "a\nb\n". Each pass moves forward: either characters are
  // taken, or the position is on a line end that the last loop skips.
  std::string out;
  int i = 0;
  while (i < length) {
    int end = i;
    // A longer line is split, not cut: 1,500 characters give one line of 1,023 and one of 477. A
    // zero byte counts as a line end, because the parser reads the result as a C string and would
    // stop there.
    while (end < length && end - i < kMaxLineLength && text[end] != '\r' && text[end] != '\n' &&
           text[end] != '\0')
      end++;
    int keep = end;
    while (keep > i && (text[keep - 1] == ' ' || text[keep - 1] == '\t')) keep--;
    out.append(text + i, static_cast<size_t>(keep - i));
    out.push_back('\n');
    i = end;
    while (i < length && (text[i] == '\r' || text[i] == '\n' || text[i] == '\0')) i++;
  }
  return out;
}

// Reads one piece from "musicfiles" and files it under key. The record is built locally and moved
// into the map at the end, so an early return leaves no partial piece behind.
bool ParseMusic(MusicData_t& data, CGPGroup* musicFiles, const char* name, const char* key) {
  CGPGroup* piece = musicFiles->FindSubGroup(name);
  if (!piece) {
    Music_Parse_Error(Format("Unable to find musicfiles entry \"%s\"\n", name));
    return false;
  }
  MusicFile_t file{};
  if (!CopyName(file.sBaseName, name)) return false;
  if (CGPGroup* entry = piece->FindSubGroup("entry")) {
    for (CGPValue* pair = entry->GetPairs(); pair; pair = pair->GetNext()) {
      if (!NameFits(pair->GetName())) return false;
      const char* value = pair->GetTopValue();
      // Marker name to a time in seconds. A missing or non-numeric value reads as 0, the start of
      // the piece, and a repeated name keeps the last time.
      file.mapEntryMarkers[pair->GetName()] = static_cast<float>(atof(value ? value : ""));
    }
  }
  const bool boss = !Y_stricmp(key, "boss");
  bool hasNextFile = false;
  // FindSubGroup would give only one group of a name, and a piece may have several "exit" groups,
  // so all subgroups are walked.
  for (CGPGroup* exit = piece->GetSubGroups(); exit; exit = exit->GetNext()) {
    if (strcmp(exit->GetName(), "exit") != 0) continue;
    MusicExitPoint_t point{};
    // The place this exit will take once it is pushed below. The times are stored before the exit
    // itself, so they need its index in advance.
    const int index = static_cast<int>(file.vExitPoints.size());
    for (CGPValue* pair = exit->GetPairs(); pair; pair = pair->GetNext()) {
      const char* value = pair->GetTopValue();
      if (!value) value = "";
      if (!strcmp(pair->GetName(), "nextfile")) {
        if (!CopyName(point.sNextFile, value)) return false;
        hasNextFile = true;
      } else if (!strcmp(pair->GetName(), "nextmark")) {
        if (!CopyName(point.sNextMark, value)) return false;
      } else if (!strncmp(pair->GetName(), "time", 4)) {
        // Only the first four letters count, so "time1" and "time2" in one group give two moments
        // that lead to the same exit.
        file.vExitTimes.push_back({static_cast<float>(atof(value)), index});
      }
    }
    file.vExitPoints.push_back(point);
    if (boss) {
      Music_Parse_Error(Format("\"%s\" has %s transitions defined, this is not allowed!\n", name, key));
    } else if (static_cast<int>(file.vExitPoints.size()) > MUSIC_MAX_EXITS) {
      // The exit's index is later added to the first transition state to choose a state, so the
      // number of exits has to be bounded.
      char text[256];
      snprintf(text, sizeof(text), "\"%s\" has > %d %s transitions defined!\n", name,
               MUSIC_MAX_EXITS, key);
      Music_Parse_Error(text);
      return false;
    }
  }
  // Explore and action have to lead into each other, so they need at least one entry marker and
  // one "nextfile". A boss piece may go without.
  if (!Y_stricmp(key, "explore") || !Y_stricmp(key, "action")) {
    // If both are missing, only "entry" is reported.
    const char* missing = file.mapEntryMarkers.empty() ? "entry" : !hasNextFile ? "exit" : nullptr;
    if (missing) {
      Music_Parse_Error(Format("Unable to find subgroup \"%s\" in group \"%s\"\n", missing, name));
      return false;
    }
  }
  data[key] = std::move(file);
  return true;
}

// Every piece's file and every transition's file must be there, and every marker named.
bool CheckPieces(MusicData_t& data) {
  for (auto& [key, file] : data) {
    // Music_AllowedToTransition searches the times by halves and depends on this order. Each time
    // carries its exit's index, so sorting does not break the link to vExitPoints.
    std::sort(file.vExitTimes.begin(), file.vExitTimes.end(),
              [](const MusicExitTime_t& a, const MusicExitTime_t& b) { return a.fTime < b.fTime; });
    char path[MUSIC_NAME_SIZE];
    const bool death = !Y_stricmp(key.c_str(), "death");
    const char* dir = PieceDirectory(key.c_str());
    // The death piece is shared by all levels and lies outside their directories.
    if (death) {
      Copy63(path, "music/death_music.mp3");
    } else if (!PiecePath(path, dir, file.sBaseName)) {
      Music_Parse_Error(Format("Music file path for \"%s\" is too long\n", file.sBaseName));
      return false;
    }
    // One absent file costs the level its entire dynamic music, not just the piece concerned.
    if (!Music_FileExists(path)) {
      Music_Parse_Error(Format("Music file \"%s\" not found!\n", path));
      return false;
    }
    for (const MusicExitPoint_t& exit : file.vExitPoints) {
      if (!PiecePath(path, dir, exit.sNextFile)) {
        Music_Parse_Error(Format("Music file path for \"%s\" is too long\n", exit.sNextFile));
        return false;
      }
      if (!Music_FileExists(path)) {
        Music_Parse_Error(Format("Transition file \"%s\" (entry \"%s\" ) not found!\n", path, exit.sNextFile));
        return false;
      }
      // An exit without a mark needs no further check.
      if (!exit.sNextMark[0]) continue;
      // Marks refer to the entry markers of the explore piece, whichever piece the exit belongs
      // to.
      auto explore = data.find("explore");
      if (explore == data.end()) {
        Music_Parse_Error(Format("Unable to find %s piece to match \"%s\"\n", "explore", file.sBaseName));
        return false;
      }
      if (!explore->second.mapEntryMarkers.count(exit.sNextMark)) {
        Music_Parse_Error(Format("Unable to find entry point \"%s\" in description for \"%s\"\n",
                                 exit.sNextMark, explore->second.sBaseName));
        return false;
      }
    }
  }
  return true;
}

const char* PairValue(CGPValue* pair) {
  const char* v = pair ? pair->GetTopValue() : nullptr;
  return v ? v : "";
}

// Finds the level's entry, picks the piece names from it, parses those pieces and checks the
// result. BeginLevel must have run, since MusicData is used without a test.
bool ParseLevel(CGPGroup* top, const char* level) {
  MusicData_t& data = *MusicData;
  CGPGroup* musicFiles = top->FindSubGroup("musicfiles");
  CGPGroup* levelMusic = top->FindSubGroup("levelmusic");
  for (const auto& [group, name] : {std::pair{musicFiles, "musicfiles"}, std::pair{levelMusic, "levelmusic"}}) {
    if (!group) {
      Music_Parse_Error(Format("Unable to find subgroup \"%s\"\n", name));
      return false;
    }
  }
  std::string search = level;
  CGPGroup* entry = nullptr;
  for (int hops = 0; !search.empty();) {
    if (!NameFits(search.c_str())) return false;
    bool found = hops <= kMaxUsesHops;
    if (found) {
      // Overwritten at every hop, so the names end on the entry that really supplies the music. If
      // "yard" uses "dock", both become "dock" while gsLevelNameForCompare stays "yard".
      Copy63(gsLevelNameForLoad, search.c_str());
      Copy63(gsLevelNameForBossLoad, search.c_str());
      entry = levelMusic->FindSubGroup(search.c_str());
      found = entry != nullptr;
    }
    if (!found) {
      // A level without an entry is normal and not an error in the file, so it is mentioned only
      // when debugging. BeginLevel has already emptied the data, so nothing needs clearing.
      if (Cvar_VariableIntegerValue("s_debugdynamic"))
        Com_Printf("^3%s", Format("Unable to find entry for \"%s\" in \"%s\"\n", level, sFILENAME_DMS).c_str());
      return false;
    }
    CGPValue* uses = entry->FindPair("uses");
    if (!uses) break;
    // An empty value ends the loop and keeps the entry found last.
    search = PairValue(uses);
    hops++;
  }
  std::string explore, action, boss, useBoss;
  for (CGPValue* pair = entry->GetPairs(); pair; pair = pair->GetNext()) {
    const char* value = PairValue(pair);
    // This value counts as if the pair were not there.
    if (!Y_stricmp(value, "placeholder")) continue;
    if (!Y_stricmp(pair->GetName(), "explore")) explore = value;
    if (!Y_stricmp(pair->GetName(), "action")) action = value;
    if (!Y_stricmp(pair->GetName(), "useboss")) useBoss = value;
    if (!Y_stricmp(pair->GetName(), "boss")) boss = value;
  }
  // Done after all pairs are read, so "useboss" wins over the level's own "boss" whatever their
  // order in the file.
  if (!useBoss.empty()) {
    CGPGroup* other = levelMusic->FindSubGroup(useBoss.c_str());
    if (!other) {
      Music_Parse_Error(Format("Unable to find 'useboss' entry \"%s\"\n", useBoss.c_str()));
      return false;
    }
    CGPValue* pair = other->FindPair("boss");
    if (!pair) {
      Music_Parse_Error(Format("'useboss' \"%s\" has no \"boss\" entry!\n", useBoss.c_str()));
      return false;
    }
    boss = PairValue(pair);
    // The borrowed piece's file lies in the other level's directory, and PieceDirectory takes it
    // from here.
    if (!CopyName(gsLevelNameForBossLoad, useBoss.c_str())) return false;
  }
  for (const auto& [name, key] : {std::pair{&explore, "explore"}, std::pair{&action, "action"},
                                  std::pair{&boss, "boss"}}) {
    // A piece the entry does not name is skipped without an error; Music_DynamicDataAvailable
    // later refuses a set lacking explore or action.
    if (!name->empty() && !ParseMusic(data, musicFiles, name->c_str(), key)) return false;
  }
  // Every level gets the death piece without asking for it. It has no markers and no exits, so it
  // starts at 0 and never offers a transition.
  MusicFile_t death{};
  Copy63(death.sBaseName, "death_music");
  data["death"] = std::move(death);
  return CheckPieces(data);
}

// Steps every parse of a level begins with; true when the level's data is loaded already.
bool BeginLevel(const char* level) {
  static MusicData_t data;  // lives for the process, like the names
  MusicData = &data;
  // Empty data never counts as loaded, so a level that left nothing behind is read again on the
  // next request.
  if (!data.empty() && !Y_stricmp(level, gsLevelNameForCompare)) return true;
  data.clear();
  Copy63(gsLevelNameForLoad, level);
  Copy63(gsLevelNameForCompare, level);
  Copy63(gsLevelNameForBossLoad, level);
  return false;
}

bool ParseText(const char* text, int length, const char* level) {
  // Has to outlive the parse, because cursor points into it.
  const std::string normal = NormaliseText(text, length);
  CGenericParser2 parser;
  const char* cursor = normal.c_str();
  if (!parser.Parse(&cursor, true, false)) {
    Music_Parse_Error("Error using GP to parse file\n");
    return false;
  }
  // ParseLevel copies what it keeps into MusicData, so the parser and its groups may go when this
  // returns.
  return ParseLevel(parser.GetBaseParseGroup(), level);
}

bool Music_ParseLeveldata(const char* level) {
  if (BeginLevel(level)) return true;
  void* buffer = nullptr;
  const int length = FS_ReadFile(sFILENAME_DMS, &buffer);
  if (length < 0 || !buffer) {
    Music_Parse_Error("Unable to even read main file\n");
    return false;
  }
  const bool ok = ParseText(static_cast<const char*>(buffer), length, level);
  // Nothing in MusicData points into the buffer, so it can be released whether or not the parse
  // succeeded.
  FS_FreeFile(buffer);
  return ok;
}

}  // namespace

// Makes map lookups ignore case, so "Boss" and "boss" are the same key.
bool MusicNameLess::operator()(const std::string& a, const std::string& b) const {
  return Y_stricmp(a.c_str(), b.c_str()) < 0;
}

// CheckPieces asks through this pointer, so a replacement has to be set before a level is parsed.
int (*Music_FileExists)(const char* psFilename) = S_FileExists;

// A name that is too long is dropped rather than cut, since a cut name could match another level's
// entry. The argument must not be null.
void Music_SetLevelName(const char* psLevelName) {
  if (strlen(psLevelName) >= MUSIC_NAME_SIZE) {
    Com_Printf("^3Music_SetLevelName: level name \"%s\" is too long; no dynamic music\n", psLevelName);
    gsLevelNameFromServer[0] = 0;
    return;
  }
  Copy63(gsLevelNameFromServer, psLevelName);
}

// When this level is already loaded, the text is not looked at.
bool Music_ParseLeveldataFromText(const char* text, int length, const char* level) {
  return BeginLevel(level) || ParseText(text, length, level);
}

int Music_DynamicDataAvailable(const char* psDynamicMusicLabel) {
  const char* label =
      psDynamicMusicLabel && psDynamicMusicLabel[0] ? psDynamicMusicLabel : gsLevelNameFromServer;
  const char* slash = strrchr(label, '/');
  char level[MUSIC_NAME_SIZE];
  // Only the part after the last slash names the level: "maps/Yard" becomes "yard" once lowered.
  Copy63(level, slash ? slash + 1 : label);
  Y_strlwr(level);
  if (!level[0] || !Music_ParseLeveldata(level)) return 0;
  // Boss and death are optional; without both explore and action there is nothing to switch
  // between.
  return Music_GetBaseMusicFile("explore") && Music_GetBaseMusicFile("action");
}

// The pointer refers into the map and dies with the next level load or parse error, so don't keep
// it. A null state name is accepted because Music_BaseStateToString can return one.
MusicFile_t* Music_GetBaseMusicFile(const char* psMusicState) {
  if (!MusicData || !psMusicState) return nullptr;
  auto it = MusicData->find(psMusicState);
  return it == MusicData->end() ? nullptr : &it->second;
}

const char* Music_BaseStateToString(MusicState_e eMusicState, bool bDebugPrintQuery) {
  // Indexed by the state's number, so the order must follow the enum. The null slot is a state
  // without a name.
  static const char* const kNames[eMusic_NUMBEROF] = {
      "explore",     "action",      "boss",        "death",       "action_tr0",
      "action_tr1",  "action_tr2",  "action_tr3",  "explore_tr0", "explore_tr1",
      "explore_tr2", "explore_tr3", nullptr,       "silence",     "fade"};
  if (eMusicState < 0 || eMusicState >= eMusic_NUMBEROF) return nullptr;
  // Transitions and the fade are named only for debug output. Other callers get null, which
  // Music_GetBaseMusicFile turns into "no such piece".
  const bool debugOnly = Music_StateIsTransition(eMusicState) || eMusicState == eMusic_Fade;
  if (debugOnly && !bDebugPrintQuery) return nullptr;
  return kNames[eMusicState];
}

const char* Music_GetFileNameForState(MusicState_e eMusicState) {
  // Overwritten by the next call, so a caller that needs two names has to copy the first.
  static char path[MUSIC_NAME_SIZE];
  if (eMusicState >= eMusic_Explore && eMusicState <= eMusic_Death) {
    const char* key = Music_BaseStateToString(eMusicState);
    const MusicFile_t* file = Music_GetBaseMusicFile(key);
    if (!file) return nullptr;
    if (eMusicState == eMusic_Death) {
      Copy63(path, "music/death_music.mp3");
    } else if (!PiecePath(path, PieceDirectory(key), file->sBaseName)) {
      return nullptr;
    }
    return path;
  }
  if (!Music_StateIsTransition(eMusicState)) return nullptr;
  const bool action = eMusicState <= eMusic_ActionTrans3;
  const MusicFile_t* file = Music_GetBaseMusicFile(action ? "action" : "explore");
  // The state's distance from the first transition of its group is the exit's index:
  // eMusic_ActionTrans2 gives exit 2 of "action". Being unsigned, one comparison with the size is
  // enough.
  const size_t exit = eMusicState - (action ? eMusic_ActionTrans0 : eMusic_ExploreTrans0);
  if (!file || exit >= file->vExitPoints.size()) return nullptr;
  return PiecePath(path, gsLevelNameForLoad, file->vExitPoints[exit].sNextFile) ? path : nullptr;
}

// Relies on the enum keeping the action transitions directly before the explore ones.
int Music_StateIsTransition(MusicState_e eMusicState) {
  return eMusicState >= eMusic_ActionTrans0 && eMusicState <= eMusic_ExploreTrans3;
}

// The order of the tests is the priority: death beats everything, then boss, then action. During a
// transition, action may break in, but explore and silence have to wait. A boss piece gives way
// only to silence or death.
int Music_StateCanBeInterrupted(MusicState_e eMusicState, MusicState_e eProposedMusicState) {
  if (eProposedMusicState == eMusic_Death) return 1;
  if (eMusicState == eMusic_Death) return 0;
  if (eProposedMusicState == eMusic_Boss) return 1;
  if (eMusicState == eMusic_Boss) return eProposedMusicState == eMusic_Silence;
  if (eProposedMusicState == eMusic_Action) return 1;
  return !Music_StateIsTransition(eMusicState);
}

// Tells whether the piece has reached an exit, and if so which transition to play and where the
// next piece starts. The outputs are written only when it returns 1.
int Music_AllowedToTransition(float fPlayingTimeElapsed, MusicState_e eMusicState,
                              MusicState_e* peNewMusicState, float* pfNewTrackEntryTime) {
  if (eMusicState != eMusic_Explore && eMusicState != eMusic_Action && eMusicState != eMusic_Boss &&
      eMusicState != eMusic_Death && eMusicState != eMusic_Silence)
    return 0;
  const MusicFile_t* file = Music_GetBaseMusicFile(Music_BaseStateToString(eMusicState));
  if (!file || file->vExitTimes.empty()) return 0;
  const std::vector<MusicExitTime_t>& times = file->vExitTimes;
  // The candidates: the last time below, any equal, and the first above, in time order.
  const auto lower = std::lower_bound(times.begin(), times.end(), fPlayingTimeElapsed,
                                      [](const MusicExitTime_t& t, float e) { return t.fTime < e; });
  const auto upper = std::upper_bound(times.begin(), times.end(), fPlayingTimeElapsed,
                                      [](float e, const MusicExitTime_t& t) { return e < t.fTime; });
  // With times 10 and 20 and 10.2 elapsed, both searches land on 20, so stepping back one brings
  // in 10, which is 0.2 away and is taken. At 10.5 neither is close enough.
  auto first = lower == times.begin() ? lower : lower - 1;
  auto last = upper == times.end() ? upper : upper + 1;
  const MusicExitTime_t* chosen = nullptr;
  for (auto it = first; it != last; ++it) {
    // The window allows for a caller that looks only now and then. The earliest candidate inside
    // it wins, even if a later one is nearer.
    if (std::fabs(it->fTime - fPlayingTimeElapsed) <= 0.3f) {
      chosen = &*it;
      break;
    }
  }
  if (!chosen || chosen->iExitPoint < 0 ||
      chosen->iExitPoint >= static_cast<int>(file->vExitPoints.size()))
    return 0;
  const int i = chosen->iExitPoint;
  MusicState_e next;
  float entry = 0;
  if (eMusicState == eMusic_Explore) {
    next = static_cast<MusicState_e>(eMusic_ExploreTrans0 + i);
  } else if (eMusicState == eMusic_Action) {
    const char* mark = file->vExitPoints[i].sNextMark;
    if (!mark[0]) {
      next = eMusic_ActionTrans0;
    } else {
      const MusicFile_t* explore = Music_GetBaseMusicFile("explore");
      if (!explore) return 0;
      // The action piece's mark is looked up among explore's markers, and its time is where
      // explore resumes after the transition.
      auto marker = explore->mapEntryMarkers.find(mark);
      if (marker == explore->mapEntryMarkers.end()) return 0;
      next = static_cast<MusicState_e>(eMusic_ActionTrans0 + i);
      entry = marker->second;
    }
  } else {
    // Boss, death and silence have no transition states.
    return 0;
  }
  if (peNewMusicState) *peNewMusicState = next;
  if (pfNewTrackEntryTime) *pfNewTrackEntryTime = entry;
  return 1;
}

float Music_GetRandomEntryTime(MusicState_e eMusicState) {
  const MusicFile_t* file = Music_GetBaseMusicFile(Music_BaseStateToString(eMusicState));
  if (!file || file->mapEntryMarkers.empty()) return 0;
  const unsigned count = static_cast<unsigned>(file->mapEntryMarkers.size());
  iCallCount++;
  // Unsigned arithmetic lets the sum wrap harmlessly.
  unsigned pick = (static_cast<unsigned>(rand()) + static_cast<unsigned>(iCallCount)) % count;
  // Avoids entering at the same marker twice running. With three markers and 2 picked last time,
  // another 2 becomes 0. A single marker has to repeat.
  if (static_cast<int>(pick) == iPrevRandomNumber && count >= 2) pick = (pick + 1) % count;
  iPrevRandomNumber = static_cast<int>(pick);
  auto it = file->mapEntryMarkers.begin();
  std::advance(it, pick);
  return it->second;
}

const char* Music_GetLevelSetName() {
  // Has room for two 63-character names, the arrow and the terminator. The text changes with the
  // next call.
  static char text[2 * MUSIC_NAME_SIZE + 8];
  // The names differ when "uses" led to another entry, giving for example "yard -> dock".
  if (Y_stricmp(gsLevelNameForCompare, gsLevelNameForLoad))
    snprintf(text, sizeof(text), "%s -> %s", gsLevelNameForCompare, gsLevelNameForLoad);
  else
    snprintf(text, sizeof(text), "%s", gsLevelNameForLoad);
  return text;
}
