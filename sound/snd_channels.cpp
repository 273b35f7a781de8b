// The 32 channels: which one a new sound takes, left and right volumes from the listener's
// place and axes, and the frame's looping sounds merged into one channel per sound.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "sound/snd_music.h"

// One-shot starts make sure the sound is loaded, take a channel through S_PickChannel and fill it
// at its master volume; S_Respatialize later works out the left and right volumes. Looping sounds
// are requested rather than started: the requests gather in loopSounds, and S_Respatialize drops
// the existing loop channels and has S_AddLoopSounds build new ones from the list. Entity
// positions and loop requests must therefore be stored before S_Respatialize runs, and
// S_ClearLoopingSounds has to empty the list before the next set is gathered. The channel table,
// the listener's place and the entity tables are globals that all these steps share.
channel_t s_channels[MAX_CHANNELS];
loopRequest_t loopSounds[MAX_LOOP_SOUNDS];
int numLoopSounds;
int listener_number;
vec3_t listener_origin;
vec3_t listener_axis[3];
// S_Respatialize reads this for channels without a fixed origin, so a sound follows its entity as
// S_UpdateEntityPosition stores new places.
vec3_t s_entityPosition[MAX_SOUND_ENTITIES];
// Becomes -1 for an entity when S_StartSound starts a voice on it, and 0 for every entity in
// S_StopSounds.
int s_entityWavVol[MAX_SOUND_ENTITIES];
int s_entityWavVol_back[MAX_SOUND_ENTITIES];

namespace {

// Channels 3 to 5 act as one voice per entity: a new one replaces whichever of them is playing,
// and a voice keeps its channel even while it is too far away to hear.
bool IsVoice(int entchannel) { return entchannel >= 3 && entchannel <= 5; }
bool ValidEntity(int entnum) { return entnum >= 0 && entnum < MAX_SOUND_ENTITIES; }

// Loads a record on first use and marks it used now.
void PrepareSfx(sfx_t* sfx) {
  if (!sfx->bInMemory) S_memoryLoad(sfx);
  SND_TouchSFX(sfx);
}

// A channel that may be taken for a new sound of entnum.
bool Replaceable(const channel_t& ch, int entnum) {
  // S_AddLoopSounds picks channels one after another, so without this test a later loop could take
  // the channel just given to an earlier one.
  if (ch.bLoopSound) return false;
  // The listener's own sounds give way only to other sounds of the listener.
  return entnum == listener_number || ch.iEntNum != listener_number || !ch.pSfx;
}

void StartOnChannel(const vec3_t origin, int entnum, int entchannel, sfx_t* sfx, int master,
                    bool voiceReset) {
  // The channel comes back cleared, so fields not set below, such as bLoopSound, are zero.
  channel_t* ch = S_PickChannel(entnum, entchannel);
  if (origin) {
    VectorCopy(origin, ch->vOrigin);
    ch->bFixedOrigin = qtrue;
  } else {
    ch->bFixedOrigin = qfalse;
  }
  ch->iEntNum = entnum;
  ch->eEntChannel = entchannel;
  ch->pSfx = sfx;
  if (sfx->pMP3StreamHeader) {
    ch->MP3SlidingDecodeWindow.pMP3StreamHeader = static_cast<const MP3STREAM*>(sfx->pMP3StreamHeader);
    MP3Stream_Rewind(&ch->MP3SlidingDecodeWindow);
  }
  ch->iStartSample = START_SAMPLE;
  // Both sides start at the master volume; distance and direction count only from the next
  // S_Respatialize.
  ch->iLeftVol = ch->iRightVol = ch->iMasterVol = master;
  if (voiceReset && IsVoice(entchannel)) s_entityWavVol[entnum] = -1;
}

}  // namespace

void S_ClearChannel(channel_t* ch) {
  // The clear stops where bufMP3Decoded begins, so the decoded bytes, and whatever is declared
  // after them in channel_t, keep their old contents.
  memset(ch, 0, offsetof(channel_t, MP3SlidingDecodeWindow) + offsetof(mp3Channel_t, bufMP3Decoded));
}

channel_t* S_PickChannel(int entnum, int entchannel) {
  if (entchannel < 0) Com_Error(ERR_DROP, "S_PickChannel: entchannel<0");
  // The oldest replaceable channel; channel 0 only when none is replaceable, so that the
  // listener's own sounds and the loops are not taken merely for being first in the table.
  channel_t* chosen = nullptr;
  channel_t* taken = nullptr;
  bool override = false;
  auto consider = [&](channel_t& ch) {
    if (Replaceable(ch, entnum) && (!chosen || ch.iStartSample < chosen->iStartSample)) {
      chosen = &ch;
    }
  };
  // These two channels never override: an entity can have several such sounds at once, each taking
  // the first empty channel or else the oldest replaceable one.
  if (entchannel == 0 || entchannel == 11) {
    for (channel_t& ch : s_channels) {
      if (!ch.pSfx) {
        taken = &ch;
        break;
      }
      consider(ch);
    }
  } else {
    for (channel_t& ch : s_channels) {
      // The whole table is searched for the entity's own sound before an empty channel is
      // considered, otherwise the old and new sounds would overlap. Loop channels carry entity
      // channel 0, which never reaches this branch, so they cannot match. For example, a sound on
      // channel 4 replaces the same entity's sound on channel 3, since both are voices.
      const bool same = ch.iEntNum == entnum &&
                        (ch.eEntChannel == entchannel ||
                         (IsVoice(entchannel) && IsVoice(ch.eEntChannel)));
      if (same) {
        taken = &ch;
        override = true;
        break;
      }
      consider(ch);
    }
    if (!taken) {
      for (channel_t& ch : s_channels) {
        if (!ch.pSfx) {
          taken = &ch;
          break;
        }
      }
    }
  }
  if (!taken) taken = chosen ? chosen : &s_channels[0];
  if (s_show && s_show->integer == 1 && taken->pSfx) {
    if (override) {
      Com_Printf("^3...overrides %s\n", taken->pSfx->sName);
    } else {
      Com_Printf("^1***kicking %s\n", taken->pSfx->sName);
    }
  }
  S_ClearChannel(taken);
  return taken;
}

void S_SpatializeOrigin(const vec3_t origin, int master, int* left, int* right, int entchannel) {
  vec3_t d;
  VectorSubtract(origin, listener_origin, d);
  const float dist = VectorLength(d);
  // At the listener's own position the direction stays close to zero, which avoids a division by
  // zero and gives both sides the same share.
  if (dist > 0.0001f) {
    d[0] /= dist;
    d[1] /= dist;
    d[2] /= dist;
  }
  float factor = 1.0f;
  if (entchannel != 5) {
    // Full volume holds up to this distance, then drops in a straight line. On an ordinary channel
    // at distance 756, r is 500 and the factor 1 - 500 * 0.0008 = 0.6; silence comes at 256 + 1250
    // = 1506. Channel 4 fades faster and is silent 250 units past 345.6. Beyond those points the
    // factor is negative, and the clamp at the end turns it into 0.
    float full = 256.0f;
    float falloff = 0.0008f;
    if (entchannel == 3) {
      full = 768.0f;
    } else if (entchannel == 4) {
      full = 345.6f;
      falloff = 0.004f;
    } else if (entchannel == 11) {
      full = 1280.0f;
    }
    const float r = dist - full;
    factor = r < 0 ? 1.0f : 1.0f - r * falloff;
  }
  float lscale;
  float rscale;
  if (dma.channels == 1) {
    lscale = rscale = 0.75f;
  } else {
    const float sep = s_separation ? s_separation->value : 0.5f;
    // The dot product is 1 when the sound lies along listener_axis[1], the left side. With a
    // separation of 0.5 that gives left 1 and right 0, while a sound straight ahead gives 0.5 on
    // both sides.
    const float dot = DotProduct(d, listener_axis[1]);
    lscale = sep + (1.0f - sep) * dot;
    rscale = sep - (1.0f - sep) * dot;
    if (lscale < 0) lscale = 0;
    if (rscale < 0) rscale = 0;
  }
  // A separation outside 0..1 would take a volume past 255 and the mixer's products past
  // 32 bits.
  *left = std::clamp(static_cast<int>((lscale * factor) * master), 0, 255);
  *right = std::clamp(static_cast<int>((rscale * factor) * master), 0, 255);
}

void S_StartSound(const vec3_t origin, int entnum, int entchannel, sfxHandle_t sfxHandle) {
  if (!S_Running()) return;
  // The lip-sync and voice tables are indexed by the entity, origin or not.
  if (!ValidEntity(entnum)) Com_Error(ERR_DROP, "S_StartSound: bad entitynum %i", entnum);
  if (sfxHandle < 0 || sfxHandle >= s_numSfx) {
    Com_Error(ERR_DROP, "S_StartSound: handle %i out of range", sfxHandle);
  }
  sfx_t* sfx = &s_knownSfx[sfxHandle];
  PrepareSfx(sfx);
  if (s_show && s_show->integer == 1) {
    Com_Printf("%i : %s for ent %d, chan=%d\n", s_paintedtime, sfx->sName, entnum, entchannel);
  }
  // The listener's own sounds on channels 0 to 7 play at about three quarters of full volume.
  // S_Respatialize uses this value unchanged for them, as they are not spatialized.
  const int master = (entchannel >= 0 && entchannel <= 7 && entnum == listener_number) ? 191 : 255;
  StartOnChannel(origin, entnum, entchannel, sfx, master, true);
}

void S_StartLocalSound(sfxHandle_t sfxHandle, int channelNum) {
  if (!S_Running()) return;
  if (sfxHandle < 0 || sfxHandle >= s_numSfx) {
    Com_Error(ERR_DROP, "S_StartLocalSound: handle %i out of range", sfxHandle);
  }
  // Without an origin the sound belongs to the listener's entity and plays equally on both sides.
  S_StartSound(nullptr, listener_number, channelNum, sfxHandle);
}

void S_RestartLocalSound(sfxHandle_t sfxHandle, int channelNum) {
  if (!S_Running()) return;
  if (sfxHandle < 0 || sfxHandle >= s_numSfx) {
    Com_Error(ERR_DROP, "S_RestartLocalSound: handle %i out of range", sfxHandle);
  }
  // The copy still playing stops; its samples stay loaded for the new one.
  const sfx_t* sfx = &s_knownSfx[sfxHandle];
  // Channels 0 and 11 allow several copies of a sound, so the search goes on after a match and
  // stops them all.
  for (channel_t& ch : s_channels) {
    if (ch.pSfx == sfx && !ch.bLoopSound && ch.iEntNum == listener_number &&
        ch.eEntChannel == channelNum) {
      S_ClearChannel(&ch);
    }
  }
  S_StartLocalSound(sfxHandle, channelNum);
}

void S_StartAmbientSound(const vec3_t origin, int entnum, unsigned char volume,
                         sfxHandle_t sfxHandle) {
  if (!S_Running()) return;
  if (!ValidEntity(entnum)) Com_Error(ERR_DROP, "S_StartAmbientSound: bad entitynum %i", entnum);
  if (sfxHandle < 0 || sfxHandle >= s_numSfx) {
    Com_Error(ERR_DROP, "S_StartAmbientSound: handle %i out of range", sfxHandle);
  }
  sfx_t* sfx = &s_knownSfx[sfxHandle];
  PrepareSfx(sfx);
  if (s_show && s_show->integer == 1) {
    Com_Printf("%i : %s on (%d) Ambient\n", s_paintedtime, sfx->sName, entnum);
  }
  StartOnChannel(origin, entnum, 8, sfx, volume, false);
}

void S_UpdateEntityPosition(int entityNum, const vec3_t origin) {
  // Callers of StartOnChannel make the same check, so the entity number kept in a channel can
  // index s_entityPosition directly.
  if (!ValidEntity(entityNum)) {
    Com_Error(ERR_DROP, "S_UpdateEntityPosition: bad entitynum %i", entityNum);
  }
  VectorCopy(origin, s_entityPosition[entityNum]);
}

void S_ClearLoopingSounds() { numLoopSounds = 0; }

namespace {

loopRequest_t* AddLoopRequest(sfxHandle_t sfxHandle, const char* who) {
  // When the list is full, further requests are dropped without a message, and the callers simply
  // return on null.
  if (!S_Running() || numLoopSounds >= MAX_LOOP_SOUNDS) return nullptr;
  if (sfxHandle < 0 || sfxHandle >= s_numSfx) {
    Com_Error(ERR_DROP, "%s: handle %i out of range", who, sfxHandle);
  }
  sfx_t* sfx = &s_knownSfx[sfxHandle];
  PrepareSfx(sfx);
  if (!sfx->iSamples) Com_Error(ERR_DROP, "%s has length 0", sfx->sName);
  loopRequest_t* req = &loopSounds[numLoopSounds++];
  // Slots are reused, so an old iMergeFrame must go. Zero never equals the current merge number,
  // which is at least 1 in the first call of S_AddLoopSounds.
  memset(req, 0, sizeof(*req));
  req->pSfx = sfx;
  return req;
}

}  // namespace

void S_AddLoopingSound(int entityNum, const vec3_t origin, const vec3_t, sfxHandle_t sfxHandle,
                       int chan) {
  loopRequest_t* req = AddLoopRequest(sfxHandle, "S_AddLoopingSound");
  if (!req) return;
  req->ucVolume = 255;
  VectorCopy(origin, req->vOrigin);
  req->iEntNum = entityNum;
  req->eEntChannel = chan;
}

void S_AddAmbientLoopingSound(const vec3_t origin, unsigned char volume, sfxHandle_t sfxHandle) {
  loopRequest_t* req = AddLoopRequest(sfxHandle, "S_StartSound");
  if (!req) return;
  req->ucVolume = volume;
  VectorCopy(origin, req->vOrigin);
}

void S_StartLocalLoopingSound(sfxHandle_t sfxHandle) {
  loopRequest_t* req = AddLoopRequest(sfxHandle, "S_StartLocalLoopingSound");
  if (!req) return;
  req->ucVolume = 255;
  req->iEntNum = listener_number;
}

void S_AddLoopSounds() {
  static int mergeFrame;
  // A new number for each call makes the marks left in the requests by earlier calls stale,
  // without a pass to reset them.
  mergeFrame++;
  for (int i = 0; i < numLoopSounds; i++) {
    loopRequest_t& req = loopSounds[i];
    if (req.iMergeFrame == mergeFrame) continue;
    int leftTotal = 0;
    int rightTotal = 0;
    // Requests before i for the same sound would already have marked this one, so the scan can
    // start at i. Two sources giving left volumes of 100 and 200 add up to 300, which is cut to
    // 255 below.
    for (int j = i; j < numLoopSounds; j++) {
      loopRequest_t& other = loopSounds[j];
      if (other.pSfx != req.pSfx) continue;
      other.iMergeFrame = mergeFrame;
      int left;
      int right;
      S_SpatializeOrigin(other.vOrigin, other.ucVolume, &left, &right, other.eEntChannel);
      leftTotal += left;
      rightTotal += right;
    }
    // An inaudible loop takes no channel, so it cannot push out a sound that is heard.
    if (leftTotal == 0 && rightTotal == 0) continue;
    channel_t* ch = S_PickChannel(0, 0);
    ch->iLeftVol = leftTotal > 255 ? 255 : leftTotal;
    ch->iRightVol = rightTotal > 255 ? 255 : rightTotal;
    ch->bLoopSound = qtrue;
    ch->pSfx = req.pSfx;
    if (req.pSfx->pMP3StreamHeader) {
      Com_Error(ERR_DROP,
                "S_AddLoopSounds(): Cannot use streamed MP3 files here for random access (%s)\n",
                req.pSfx->sName);
    }
  }
}

void S_Respatialize(int entityNum, const vec3_t origin, vec3_t axis[3], int) {
  if (!S_Running()) return;
  listener_number = entityNum;
  VectorCopy(origin, listener_origin);
  for (int i = 0; i < 3; i++) VectorCopy(axis[i], listener_axis[i]);
  for (channel_t& ch : s_channels) {
    if (!ch.pSfx) continue;
    // Loops live only until the next call; one that is no longer requested ends here by not being
    // added again below.
    if (ch.bLoopSound) {
      S_ClearChannel(&ch);
      continue;
    }
    if (ch.iEntNum == listener_number || ch.eEntChannel == 5 || ch.eEntChannel == 10) {
      ch.iLeftVol = ch.iRightVol = ch.iMasterVol;
    } else {
      const float* from = ch.bFixedOrigin ? ch.vOrigin : s_entityPosition[ch.iEntNum];
      S_SpatializeOrigin(from, ch.iMasterVol, &ch.iLeftVol, &ch.iRightVol, ch.eEntChannel);
    }
    // A silent sound other than a voice gives up its channel for good, and does not resume if the
    // listener comes closer.
    if (!ch.iLeftVol && !ch.iRightVol && !IsVoice(ch.eEntChannel)) S_ClearChannel(&ch);
  }
  // This comes after the pass above so that the channels it freed can be used for the loops.
  S_AddLoopSounds();
}

void S_StopSounds() {
  if (!s_soundStarted) return;
  numLoopSounds = 0;
  for (channel_t& ch : s_channels) S_ClearChannel(&ch);
  memset(s_entityWavVol, 0, sizeof(s_entityWavVol));
  S_ClearSoundBuffer();
}

void S_StopAllSounds() {
  if (!s_soundStarted) return;
  S_StopBackgroundTrack();
  S_StopSounds();
}

void S_CIN_StopSound(sfxHandle_t sfxHandle) {
  if (sfxHandle < 0 || sfxHandle >= s_numSfx) {
    Com_Error(ERR_DROP, "S_CIN_StopSound: handle %i out of range", sfxHandle);
  }
  sfx_t* sfx = &s_knownSfx[sfxHandle];
  for (channel_t& ch : s_channels) {
    // The first audible channel playing the sound lets go of it before the samples are freed.
    // S_FreeSfxData also unsets bInMemory, so the next start loads the file again.
    if (ch.pSfx == sfx && (ch.iLeftVol > 0 || ch.iRightVol > 0)) {
      ch.pSfx = nullptr;
      S_FreeSfxData(sfx);
      return;
    }
  }
}
