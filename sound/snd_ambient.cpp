// Ambient sound sets: the set group, the precache list, loading "sound/sound.txt", and playing
// the general sets with their cross-fade, the local sets and the brush-model sets' sounds.
#include "sound/snd_ambient.h"

#include <cstdlib>
#include <cstring>
#include <set>

#include "client/client.h"

// Keeps named sound sets and plays them each frame as a loop plus random one-shot sounds. The
// names to expect are collected first, after AS_Init; AS_ParseSets then loads the sets and checks
// those names against them. S_UpdateAmbientSet cross-fades between two general sets, while
// S_AddLocalSet fades by distance. Both use the iSetVolume stored in the set, so a set in use both
// ways carries its fade into the local sound. AS_Free drops the sets but keeps the collected
// names.
CSetGroup* aSets = nullptr;
// Indexes into aSets, with -1 for none. oldSet is the set being faded out.
int currentSet = -1, oldSet = -1;
int currentSetTime = 0, oldSetTime = 0;

namespace {

const char* const kSetsFile = "sound/sound.txt";

// Kept for the whole process once created; the game fills it before it asks for loading.
std::set<std::string, AS_NameLess>* TheNamePrecache = nullptr;
// Null until AS_Init points it at the name list; names added before that are ignored.
std::set<std::string, AS_NameLess>* pMap = nullptr;

// Names longer than a set's name field are cut, as the sets themselves are.
std::string SetName(const char* name) {
  std::string s = name ? name : "";
  if (s.size() >= AS_NAME_SIZE) s.resize(AS_NAME_SIZE - 1);
  return s;
}

}  // namespace

// Compares without regard to case, so names differing only in case are one entry.
bool AS_NameLess::operator()(const std::string& a, const std::string& b) const {
  return Y_stricmp(a.c_str(), b.c_str()) < 0;
}

ambientSet_s* CSetGroup::AddSet(const char* name) {
  auto* set = static_cast<ambientSet_s*>(Z_Malloc(sizeof(ambientSet_s), TAG_AMBIENTSET, qtrue));
  Y_strncpyz(set->sName, name, sizeof(set->sName));
  set->iWaveTimeMin = 10;
  set->iWaveTimeMax = 25;
  set->iVolMin = 255;
  set->iVolMax = 255;
  set->iRadius = 250;
  set->iSetVolume = 255;
  // The index equals the set's place in pSetList, which GetSet(int) depends on, so sets must never
  // be removed or reordered singly.
  set->iIndex = iNumSets++;
  pSetList.push_back(set);
  // Keyed by the cut name. A repeated name makes the map point to the newer set, while the older
  // one stays in the list and is still freed.
  pSetMap[set->sName] = set;
  return set;
}

ambientSet_s* CSetGroup::GetSet(const char* name) const {
  if (!name) return nullptr;
  // Cuts the name as AddSet did, so an overlong name still finds its set.
  auto it = pSetMap.find(SetName(name));
  return it == pSetMap.end() ? nullptr : it->second;
}

ambientSet_s* CSetGroup::GetSet(int index) const {
  // Also turns the -1 of currentSet and oldSet into null.
  if (pSetList.empty() || index < 0 || index >= iNumSets) return nullptr;
  return pSetList[index];
}

void CSetGroup::Free() {
  // The list owns the sets; the map holds the same pointers and must not free them again.
  for (ambientSet_s* set : pSetList) Z_Free(set);
  pSetList.clear();
  pSetMap.clear();
  iNumSets = 0;
}

void AS_Init() {
  // Repeated calls do nothing, so sets already loaded survive.
  if (aSets) return;
  if (!TheNamePrecache) TheNamePrecache = new std::set<std::string, AS_NameLess>;
  pMap = TheNamePrecache;
  aSets = new CSetGroup;
}

void AS_Free() {
  if (aSets) {
    aSets->Free();
    delete aSets;
    aSets = nullptr;
  }
  currentSet = oldSet = -1;
  currentSetTime = oldSetTime = 0;
}

void AS_AddPrecacheEntry(const char* name) {
  if (!pMap || !name) return;
  if (Y_stricmp(name, "#clear") == 0) {
    pMap->clear();
    // Forgets the playing sets as well, so the next update starts a new fade-in.
    currentSet = oldSet = -1;
    return;
  }
  if (strlen(name) >= AS_NAME_SIZE) {
    Com_Printf("^3WARNING: AS_AddPrecacheEntry: set name \"%s\" is longer than %d characters, "
               "cut\n", name, AS_NAME_SIZE - 1);
  }
  pMap->insert(SetName(name));
}

bool AS_IsPrecached(const char* name) {
  return pMap && pMap->count(SetName(name)) != 0;
}

const std::vector<std::string> AS_PrecacheNames() {
  if (!pMap) return {};
  return {pMap->begin(), pMap->end()};
}

void AS_ParseSets() {
  cvar_t* initsound = Cvar_Get("s_initsound", "1", 0);
  if (!initsound->integer) return;
  AS_Init();
  void* buffer = nullptr;
  const int length = FS_ReadFile(kSetsFile, &buffer);
  // A base without the file, or with one of another kind, simply has no ambient sounds.
  if (length <= 0 || !buffer) {
    if (buffer) FS_FreeFile(buffer);
    Com_Printf("^1ERROR: Couldn't load ambient sound sets from %s; no ambient sounds\n",
               kSetsFile);
    return;
  }
  std::string badType;
  const bool ok = AS_ParseSetsFromText(static_cast<const char*>(buffer), length, &badType);
  // The buffer is released before the result is checked, so both outcomes free it.
  FS_FreeFile(buffer);
  if (!ok) {
    Com_Printf("^1AS_ParseHeader: Set type \"%s\" is not a valid set type!\n", badType.c_str());
    Com_Printf("^1ERROR: no ambient sound sets loaded from %s\n", kSetsFile);
    return;
  }
  int missing = 0;
  for (const std::string& name : AS_PrecacheNames()) {
    if (aSets->GetSet(name.c_str())) continue;
    Com_Printf("^1ERROR: AS_ParseSets: Unable to find ambient soundset \"%s\"!\n", name.c_str());
    missing++;
  }
  // Raised only after the loop, so every missing name is printed before the drop.
  if (missing) Com_Error(ERR_DROP, "....%d missing sound sets! (see above)\n", missing);
}

int AS_Random(int min, int max) {
  const long long r = rand() % 32767;
  // The random number is at most 32766, so the result stays within min and max, both included. For
  // 10 to 25, 32766 * 16 >> 15 is 15, giving 25. The 64-bit product keeps wide ranges from
  // overflowing.
  return min + static_cast<int>((r * (static_cast<long long>(max) - min + 1)) >> 15);
}

namespace {

int RandomSubWave(const ambientSet_s* set) {
  // Needs at least one sub-wave, which callers check. With 3, the highest index is 32766 * 3 >> 15
  // = 2.
  return set->hSubWaves[(set->iNumSubWaves * (rand() % 32767)) >> 15];
}

// Whether the set's pause has run out since lastTime, which may be a caller's stamp kept in
// its savegame; a new pause is drawn at every call.
bool PauseOver(const ambientSet_s* set, int lastTime) {
  // The limits are in seconds. As each call draws anew, frequent calls tend to end the pause
  // nearer the minimum than a single draw would.
  const int pause = AS_Random(set->iWaveTimeMin, set->iWaveTimeMax);
  return Com_TimeDiff(cls.realTime, lastTime) >= static_cast<int64_t>(pause) * 1000;
}

// The loop is added again at each call, while one-shots wait for the pause. The stamp is renewed
// even for a set without sub-waves.
void AS_PlayAmbientSet(vec3_t origin, ambientSet_s* set, int* lastTime) {
  if (set->hLoopedWave) {
    S_AddAmbientLoopingSound(origin, static_cast<unsigned char>(set->iSetVolume),
                             set->hLoopedWave);
  }
  if (!PauseOver(set, *lastTime)) return;
  *lastTime = cls.realTime;
  // Both limits shrink with the fade: a limit of 200 at set volume 128 becomes 100.
  int volume = AS_Random(set->iVolMin * set->iSetVolume / 255,
                         set->iVolMax * set->iSetVolume / 255);
  if (set->iSetVolume < volume) volume = set->iSetVolume;
  if (set->iNumSubWaves > 0) {
    S_StartAmbientSound(origin, 0, static_cast<unsigned char>(volume), RandomSubWave(set));
  }
}

// Rises from 0 to 255 over one second and keeps growing after that, so callers must clamp it.
int FadedVolume(const ambientSet_s* set) {
  return static_cast<int>(static_cast<float>(cls.realTime - set->iFadeStart) / 1000.0f * 255.0f);
}

}  // namespace

void S_UpdateAmbientSet(const char* name, vec3_t origin) {
  if (!aSets) return;
  ambientSet_s* set = aSets->GetSet(name);
  if (!set) return;
  if (set->iIndex != currentSet) {
    oldSet = currentSet;
    currentSet = set->iIndex;
    if (ambientSet_s* old = aSets->GetSet(oldSet)) {
      // The outgoing set fades from full volume even if its own fade-in was unfinished. A set that
      // was still fading out before this is dropped at once.
      old->iSetVolume = 255;
      old->iFadeStart = cls.realTime;
    }
    set->iSetVolume = 0;
    set->iFadeStart = cls.realTime;
  }
  if (set->iSetVolume <= 254) {
    const int v = FadedVolume(set);
    set->iSetVolume = v > 255 ? 255 : v;
  }
  ambientSet_s* old = aSets->GetSet(oldSet);
  if (oldSet != -1 && !old) oldSet = -1;
  // Both fades start at the same moment, so they mirror each other: after 250 ms the new set is at
  // 63 and the old at 192.
  if (old && old->iSetVolume > 0) old->iSetVolume = 255 - FadedVolume(old);
  if (old && old->iSetVolume <= 0) {
    old->iSetVolume = 0;
    oldSet = -1;
    old = nullptr;
  }
  // Each slot has its own stamp, so the two sets' pauses run independently. A switch does not
  // reset or swap the stamps.
  AS_PlayAmbientSet(origin, set, &currentSetTime);
  if (old) AS_PlayAmbientSet(origin, old, &oldSetTime);
}

// Returns the stamp to pass in next time: unchanged if the set is unknown or its pause is still
// running, otherwise the current time.
int S_AddLocalSet(const char* name, vec3_t listener_origin, vec3_t origin, int entID, int time) {
  ambientSet_s* set = aSets ? aSets->GetSet(name) : nullptr;
  if (!set) return time;
  const float d = Distance(listener_origin, origin);
  const float r = static_cast<float>(set->iRadius);
  int v = set->iSetVolume;
  if (!(d < r / 2)) {
    // Full volume up to half the radius, then linear down to 0 at the full radius. With radius
    // 250, a distance of 187.5 gives 0.5 and volume 127. A radius of 0 at distance 0 makes f NaN,
    // which fails the range test and gives 0.
    const float f = (r - d) / (r / 2);
    v = f >= 0 && f <= 1 ? static_cast<int>(set->iSetVolume * f) : 0;
  }
  if (set->hLoopedWave) {
    S_AddAmbientLoopingSound(origin, static_cast<unsigned char>(v), set->hLoopedWave);
  }
  if (!PauseOver(set, time)) return time;
  const int volume = AS_Random(set->iVolMin * v / 255, set->iVolMax * v / 255);
  if (set->iNumSubWaves > 0) {
    S_StartAmbientSound(origin, entID, static_cast<unsigned char>(volume), RandomSubWave(set));
  }
  return cls.realTime;
}

sfxHandle_t AS_GetBModelSound(const char* name, int stage) {
  ambientSet_s* set = aSets ? aSets->GetSet(name) : nullptr;
  // Stages count from 0; -1 tells the caller there is no such sound.
  if (!set || stage < 0 || stage >= set->iNumSubWaves) return -1;
  return set->hSubWaves[stage];
}
