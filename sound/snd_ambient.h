// Ambient sound sets: the set records, their group, the precache list and the reader of
// "sound/sound.txt", shared by the sound system's files and its tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sound/snd_local.h"

constexpr int MAX_WAVES_PER_GROUP = 8;
constexpr int AS_NAME_SIZE = 64;
constexpr int AS_WORD_SIZE = 1024;

struct ambientSet_s {
  char sName[AS_NAME_SIZE];
  int iWaveTimeMin, iWaveTimeMax;  // seconds between two sub-waves
  int iVolMin, iVolMax;
  unsigned char iNumSubWaves;
  int hSubWaves[MAX_WAVES_PER_GROUP];
  int hLoopedWave;
  int iRadius;
  int iSetVolume;
  int iIndex;
  int iFadeStart;  // client real time of the start of the cross-fade
};

struct AS_NameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

class CSetGroup {
 public:
  ambientSet_s* AddSet(const char* name);
  ambientSet_s* GetSet(const char* name) const;
  ambientSet_s* GetSet(int index) const;
  void Free();
  int iNumSets = 0;

 private:
  std::vector<ambientSet_s*> pSetList;
  std::map<std::string, ambientSet_s*, AS_NameLess> pSetMap;
};

extern CSetGroup* aSets;
extern int currentSet, oldSet;
extern int currentSetTime, oldSetTime;

void AS_Init();
void AS_Free();
// Whether the name is on the list of sets to load.
bool AS_IsPrecached(const char* name);
const std::vector<std::string> AS_PrecacheNames();  // in name order

// Reads the sets of a "sound/sound.txt" text of length bytes into aSets (which must exist).
// False when the header names another set type; that word is then in *badType.
bool AS_ParseSetsFromText(const char* text, int length, std::string* badType);

// A whole number in [min, max] from the C library's generator.
int AS_Random(int min, int max);
