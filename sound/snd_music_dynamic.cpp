// The per-frame music logic: the explicit track, and the dynamic music that follows the state
// the game asks for through its configuration string, switching pieces with cross-fades at
// the moments the level's music data allows; the "s_dynamic" command.
#include "client/client.h"
#include "sound/snd_music.h"

namespace {

MusicInfo_t& Record(MusicState_e e) { return tMusic_Info[e]; }

// The configuration string is read again on every update, so an unchanged request returns early;
// otherwise the debug line would be printed each time.
void SetRequest(MusicState_e eState) {
  if (eMusic_StateRequest == eState) return;
  eMusic_StateRequest = eState;
  S_NoteDynamicRequest();
}

// The read position and the count of samples left describe the same place and have to be reset
// together.
void RewindRecord(MusicState_e e) {
  MusicInfo_t& m = Record(e);
  MP3Stream_Rewind(&m.chMP3.MP3SlidingDecodeWindow);
  m.iTrackSamplesLeft = m.iTrackSamples;
}

void SeekRecord(MusicState_e e, float seconds) {
  MusicInfo_t& m = Record(e);
  MP3Stream_SeekTo(&m.chMP3.MP3SlidingDecodeWindow, seconds);
  m.iTrackSamplesLeft = m.iTrackSamples;
}

const MP3STREAM& PlayingStream(MusicState_e e) {
  return Record(e).chMP3.MP3SlidingDecodeWindow.tMP3Stream;
}

// Whether the actual piece is at one of its exit moments; the transition and where the next
// piece is entered.
bool AtExitMoment(MusicState_e* peTransition, float* pfEntry) {
  const MP3STREAM& s = PlayingStream(eMusic_StateActual);
  // Time played so far: a piece of 120 seconds with 45 remaining is at 75.
  const float elapsed =
      MP3Stream_GetPlayingTimeInSeconds(&s) - MP3Stream_GetRemainingTimeInSeconds(&s);
  return Music_AllowedToTransition(elapsed, eMusic_StateActual, peTransition, pfEntry) != 0;
}

// Plays the connecting piece and leaves in its record what follows. PlayDynamic picks that up when
// the transition is nearly over.
void StartTransition(MusicState_e eTransition, MusicState_e eNext, float fEntry) {
  S_SwitchDynamicTracks(eTransition, 0);
  RewindRecord(eTransition);
  MusicInfo_t& t = Record(eTransition);
  t.bExitPending = 1;
  t.eNextState = eNext;
  t.fNextEntryTime = fEntry;
}

// Only the beginning of the text is compared, and unknown text means explore. If boss or death is
// not available, the actual state is returned, so the request equals it and ActOnRequest does
// nothing.
MusicState_e RequestFromConfigString(const char* value) {
  if (!Y_stricmpn(value, "silence", 7)) return eMusic_Silence;
  if (!Y_stricmpn(value, "action", 6)) return eMusic_Action;
  if (!Y_stricmpn(value, "boss", 4)) {
    return Record(eMusic_Boss).bAvailable ? eMusic_Boss : eMusic_StateActual;
  }
  if (!Y_stricmpn(value, "death", 5)) {
    return Record(eMusic_Death).bAvailable ? eMusic_Death : eMusic_StateActual;
  }
  return eMusic_Explore;
}

// Moves the actual state one step towards the request. The request stays set, so a change that has
// to wait for an exit moment, or takes several steps, continues on later updates.
void ActOnRequest() {
  const MusicState_e r = eMusic_StateRequest;
  const MusicState_e a = eMusic_StateActual;
  if (r == a || !Music_StateCanBeInterrupted(a, r)) return;
  MusicState_e transition;
  float entry;
  switch (r) {
    case eMusic_Explore:
      if (a == eMusic_Action) {
        // Until the piece reaches an exit, nothing happens and the action music plays on.
        if (AtExitMoment(&transition, &entry)) StartTransition(transition, eMusic_Explore, entry);
      } else if (a == eMusic_Silence) {
        S_SwitchDynamicTracks(eMusic_Explore, 0);
        RewindRecord(eMusic_Explore);
      } else if (a == eMusic_Boss || a == eMusic_Death) {
        // Goes through silence first; the next update finds silence with explore still requested
        // and starts it.
        S_SwitchDynamicTracks(eMusic_Silence, 0);
      }
      break;
    case eMusic_Action:
      if (a == eMusic_Silence) {
        S_SwitchDynamicTracks(eMusic_Action, 0);
        RewindRecord(eMusic_Action);
      } else if (a == eMusic_Explore || a == eMusic_Boss || a == eMusic_Death) {
        // Action cannot wait for an exit, so it starts at full volume at a random entry marker
        // while the old piece fades out.
        S_SwitchDynamicTracks(eMusic_Action, 255);
        SeekRecord(eMusic_Action, Music_GetRandomEntryTime(eMusic_Action));
      }
      break;
    case eMusic_Boss:
      S_SwitchDynamicTracks(eMusic_Boss, 0);
      break;
    case eMusic_Death:
      S_SwitchDynamicTracks(eMusic_Death, 255);
      break;
    case eMusic_Silence:
      if (a == eMusic_Explore || a == eMusic_Action) {
        // The entry time is of no use here, since no piece follows the transition.
        if (AtExitMoment(&transition, &entry)) StartTransition(transition, eMusic_Silence, 0);
      } else if (a == eMusic_Boss || a == eMusic_Death) {
        S_SwitchDynamicTracks(eMusic_Silence, 0);
      }
      break;
    default:
      break;
  }
}

// Feeds the fade record over the frames just fed (or alone); it stops once faded out.
void FeedFade(qboolean bOverwrite) {
  MusicInfo_t& fade = Record(eMusic_Fade);
  if (!fade.bPlaying) return;
  // bOverwrite is true only when the fade is the sole track fed in this pass.
  S_UpdateBackgroundTrack_Actual(&fade, bOverwrite, s_musicVolume->value);
  if (fade.iXFadeVolume == 0) fade.bPlaying = 0;
}

void PlayDynamic() {
  const MusicState_e a = eMusic_StateActual;
  if (a == eMusic_Silence) {
    FeedFade(qtrue);
    return;
  }
  MusicInfo_t& m = Record(a);
  if (m.hFile == MUSIC_HFILE_IN_MEMORY) {
    // Feeding moves s_rawend on. Putting it back lets the fade land on the frames just written;
    // otherwise it would be queued after them and the two pieces would not overlap.
    const int rawend = s_rawend;
    S_UpdateBackgroundTrack_Actual(&m, qtrue, s_musicVolume->value);
    if (Record(eMusic_Fade).bPlaying) {
      s_rawend = rawend;
      FeedFade(qfalse);
    }
  }
  // The last two seconds are kept for the cross-fade into whatever comes next.
  if (MP3Stream_GetRemainingTimeInSeconds(&PlayingStream(a)) >= 2.0f) return;
  const int now = Sys_Milliseconds();
  if (m.bExitPending) {
    // Cleared before the switch copies this record into the fade, so the ending is handled once.
    m.bExitPending = 0;
    const MusicState_e next = m.eNextState;
    S_SwitchDynamicTracks(next, 0);
    // Switching does not move the read position, so the next piece is placed at its marker here.
    if (Record(next).bAvailable) SeekRecord(next, m.fNextEntryTime);
  } else {
    MusicInfo_t& fade = Record(eMusic_Fade);
    // The piece loops by cross-fading with itself: the copy plays the last two seconds while the
    // original starts over from volume 0. It has to be taken before the rewind, or the ending
    // would be lost.
    fade = m;
    fade.iXFadeStartTime = now;
    fade.iXFadeTarget = 0;
    RewindRecord(a);
    m.iXFadeStartTime = now;
    m.iXFadeVolume = 0;
    // The death piece plays once, then stays silent.
    m.iXFadeTarget = a == eMusic_Death ? 0 : 255;
  }
}

}  // namespace

const char* S_MusicStateName(MusicState_e eState, bool bDebug) {
  const char* name = Music_BaseStateToString(eState, bDebug);
  return name ? name : "<unknown>";
}

void S_NoteDynamicRequest() {
  // The pointer is tested as well, so a call before the variable is set up does nothing.
  if (s_debugdynamic && s_debugdynamic->integer) {
    Com_Printf("^6S_SetDynamicMusicState( Request: \"%s\" )\n",
               S_MusicStateName(eMusic_StateRequest, false));
  }
}

void S_PrintDynamicMusicState() {
  Com_Printf("( Dynamic music ON, request state: '%s'(%d), actual: '%s' (%d) )\n",
             S_MusicStateName(eMusic_StateRequest, false), eMusic_StateRequest,
             S_MusicStateName(eMusic_StateActual, true), eMusic_StateActual);
}

// Hands the playing piece to the fade record and makes eNewState the actual one, rising from
// iStartVolume to 255. The new piece's position is left alone: callers rewind or seek it
// afterwards.
void S_SwitchDynamicTracks(MusicState_e eNewState, int iStartVolume) {
  const int now = Sys_Milliseconds();
  MusicInfo_t& old = Record(eMusic_StateActual);
  MusicInfo_t& fade = Record(eMusic_Fade);
  // Copied before bPlaying is cleared, so the fade goes on from the current position and volume.
  // There is one fade record, so a fade still running is replaced.
  fade = old;
  fade.iXFadeStartTime = now;
  fade.iXFadeTarget = 0;
  old.bPlaying = 0;
  MusicInfo_t& next = Record(eNewState);
  next.bPlaying = 1;
  next.iXFadeStartTime = now;
  next.iXFadeTarget = 255;
  next.iXFadeVolume = iStartVolume;
  eMusic_StateActual = eNewState;
  if (s_debugdynamic->integer) {
    Com_Printf("^6S_SwitchDynamicTracks( \"%s\" )\n", S_MusicStateName(eNewState, true));
  }
}

void S_UpdateBackgroundTrack() {
  if (!bMusic_IsDynamic) {
    // Silence only turns the explicit track down; it is still fed and keeps advancing.
    const float volume =
        Y_stricmp(CL_ConfigString(CS_MUSIC_STATE), "silence") ? s_musicVolume->value : 0.0f;
    if (S_UpdateBackgroundTrack_Actual(&Record(eMusic_Explicit), qtrue, volume)) {
      bMusic_IsDynamic = 0;
      char loop[MAX_QPATH];
      // A local copy is passed so that starting the track does not read from a global it might be
      // rewriting.
      Y_strncpyz(loop, sMusic_BackgroundLoop, sizeof(loop));
      S_StartBackgroundTrack(loop, loop, 0);
    }
    return;
  }
  if (s_debugdynamic->integer == 2) S_PrintDynamicMusicState();
  const char* requested = CL_ConfigString(CS_MUSIC_STATE);
  // An empty string leaves the request as it is, so one made with "s_dynamic" holds. Any other
  // text replaces it on each update.
  if (requested[0]) SetRequest(RequestFromConfigString(requested));
  // Acting before playing lets a newly switched piece be fed in the same update.
  ActOnRequest();
  PlayDynamic();
}

void S_SetDynamicMusic_f() {
  if (Cmd_Argc() == 2) {
    if (!bMusic_IsDynamic) {
      Com_Printf("( Dynamic music OFF )\n");
      return;
    }
    const char* word = Cmd_Argv(1);
    if (!Y_stricmp(word, "explore")) return SetRequest(eMusic_Explore);
    if (!Y_stricmp(word, "action")) return SetRequest(eMusic_Action);
    if (!Y_stricmp(word, "silence")) return SetRequest(eMusic_Silence);
    if (!Y_stricmp(word, "boss")) {
      // Unlike the configuration string, the command reports an unavailable piece and leaves the
      // request unchanged.
      if (!Record(eMusic_Boss).bAvailable) {
        Com_Printf("No 'boss' music defined in current dynamic set\n");
        return;
      }
      return SetRequest(eMusic_Boss);
    }
    if (!Y_stricmp(word, "death")) {
      if (!Record(eMusic_Death).bAvailable) {
        Com_Printf("No 'death' music defined in current dynamic set\n");
        return;
      }
      return SetRequest(eMusic_Death);
    }
  }
  Com_Printf("Usage: s_dynamic <explore/action/silence/boss/death>\n");
  if (bMusic_IsDynamic) {
    S_PrintDynamicMusicState();
  } else {
    Com_Printf("( Dynamic music OFF )\n");
  }
}
