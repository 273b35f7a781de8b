// The bone cache and the evaluation of one bone: frames interpolated and blended, animation
// and angle overrides applied, smoothing for drawing, all under the preparation stamps.
#include <cmath>
#include <cstring>

#include "skeletal/t2_bone_cache.h"

bool HackadelicOnClient = false;

namespace {

// The memory belongs to the cache, whose destructor gives it back with Z_Free. That is why the
// class can't be copied.
cachedBone_t* NewBones(int count) {
  return static_cast<cachedBone_t*>(
      Z_Malloc(static_cast<int>(sizeof(cachedBone_t)) * count, TAG_THOLK2, qtrue, 16));
}

float RowLength(const mdxaBone_t& m, int row) {
  return std::sqrt(m.matrix[row][0] * m.matrix[row][0] + m.matrix[row][1] * m.matrix[row][1] +
                   m.matrix[row][2] * m.matrix[row][2]);
}

// Scales the rotation part of the rows to the given length and leaves the translation column
// alone. Rows of 0.0001 or shorter are skipped, as dividing by their length would blow them up.
void NormaliseRows(mdxaBone_t& m, float length) {
  for (int r = 0; r < 3; r++) {
    const float l = RowLength(m, r);
    if (l > 0.0001f) {
      for (int c = 0; c < 3; c++) m.matrix[r][c] *= length / l;
    }
  }
}

// Takes a squashed bone matrix back to rotation rows of the base pose's scale.
void Unsquash(mdxaBone_t& m, const mdxaSkelBone_t& bone) {
  // The base pose is multiplied in so that the rows can be measured against its scale, and its
  // inverse then takes it out again.
  mdxaBone_t t;
  Multiply_3x4Matrix(&t, &m, &bone.basePose);
  NormaliseRows(t, RowLength(bone.basePose, 0));
  Multiply_3x4Matrix(&m, &t, &bone.basePoseInverse);
}

void Decode(mdxaBone_t& out, const CBoneCache& cache, int bone, int frame) {
  UnCompressBone(out.matrix, bone, cache.skeletonHeader, frame);
}

// a × wa + b × (1 − wa), entry by entry.
void Mix(mdxaBone_t& out, const mdxaBone_t& a, float wa, const mdxaBone_t& b) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) out.matrix[r][c] = wa * a.matrix[r][c] + (1 - wa) * b.matrix[r][c];
}

bool OutsideFrames(int frame, int frameCount) { return frame < 0 || frame >= frameCount; }

// The smoothing factor while a ragdoll moves the model: its first ragdoll bone decides.
float RagdollSmoothing(const std::vector<boneInfo_t>& list, int time, float fallback) {
  // A higher factor keeps more of the previously drawn matrix. At time 1000 a moveTime of 800 is
  // 200 old and gives 0.9; one of 700 is too old, so moveStamp decides between 0.2 and 0.8.
  // Without a ragdoll bone in the list the fallback stands.
  for (const boneInfo_t& bone : list) {
    if (!(bone.flags & BFLAG_RAGDOLL)) continue;
    if (bone.moveTime && Com_TimeDiff(time, bone.moveTime) < 250 && bone.moveTime < time) return 0.9f;
    return time < bone.moveStamp ? 0.2f : 0.8f;
  }
  return fallback;
}

}  // namespace

CBoneCache::CBoneCache(const mdxaHeader_t* skeleton)
    : skeletonHeader(skeleton),
      animStates(skeleton->boneCount),
      finalBones(NewBones(skeleton->boneCount)),
      smoothBones(NewBones(skeleton->boneCount)),
      skelBones(skeleton->boneCount),
      boneCount(skeleton->boneCount) {
  // The bone pointers lead into the skeleton's own data, so the cache must not be used after that
  // data is gone.
  for (int i = 0; i < boneCount; i++) {
    skelBones[i] = MDXA_Bone(skeleton, i);
    finalBones[i].parent = skelBones[i]->parent;
  }
}

CBoneCache::~CBoneCache() {
  Z_Free(finalBones);
  Z_Free(smoothBones);
}

void RemoveBoneCache(CBoneCache* cache) { delete cache; }

float T2_CvarValue(const char* name, float fallback) {
  const cvar_t* var = Cvar_FindVar(name);
  return var ? var->value : fallback;
}

// Only prepares the cache and evaluates no bone. Raising currentTouch makes the stored matrices
// stale, and EvalLow then rebuilds a bone when somebody asks for it.
void T2_TransformTholkBones(std::vector<boneInfo_t>& boneList, const mdxaBone_t& rootMatrix, CTholk2Info* model,
                            int time, bool smooth) {
  const mdxaHeader_t* skeleton = model->skeletonHeader;
  if (!skeleton || skeleton->boneCount <= 0) return;
  // A cache made for another skeleton has the wrong bones and parents.
  if (model->boneCache && (model->boneCache->skeletonHeader != skeleton ||
                           model->boneCache->boneCount != skeleton->boneCount)) {
    RemoveBoneCache(model->boneCache);
    model->boneCache = nullptr;
  }
  if (!model->boneCache) model->boneCache = new CBoneCache(skeleton);
  CBoneCache& cache = *model->boneCache;
  cache.meshModel = model->meshHeader;
  cache.skeletonHeader = skeleton;
  cache.smoothingActive = false;

  const float smoothing = T2_CvarValue("r_tholk2animsmooth", 0.25f);
  // A factor of 0 or less, or of 1 or more, turns smoothing off; at 1 the drawn bones would never
  // leave their old place.
  if (smooth && smoothing > 0 && smoothing < 1) {
    // Must run before lastLastTouch is renewed below, as it fetches the stamp of the previous
    // drawing preparation. If that was 5 and a preparation for other uses made 6, the next drawing
    // gets lastTouch 5 and currentTouch 7, so the one in between doesn't break the smoothing.
    cache.lastTouch = cache.lastLastTouch;
    cache.smoothFactor = (model->flags & T2FLAG_RAG_ACTIVE) ? RagdollSmoothing(boneList, time, smoothing) : smoothing;
    cache.smoothingActive = true;
  } else {
    cache.smoothFactor = 1;
  }

  cache.currentTouch++;
  if (HackadelicOnClient) {
    cache.lastLastTouch = cache.currentTouch;
    cache.currentTouchRender = cache.currentTouch;
  } else {
    // Zero tells T2_TransformBone that this preparation isn't for drawing, so it takes the plain
    // override matrices.
    cache.currentTouchRender = 0;
  }
  // Only the address is kept. The list must outlive the evaluations that follow, since they look
  // up their overrides in it.
  cache.boneList = &boneList;
  cache.rootMatrix = rootMatrix;
  cache.incomingTime = time;
  cache.animStates[0] = boneAnimState_t{};
  cache.unsquash = T2_CvarValue("r_tholk2unsquash", 1) != 0;
  cache.noLerp = T2_CvarValue("r_tholk2nolerp", 0) != 0;
  cache.noBlend = T2_CvarValue("r_tholk2noblend", 0) != 0;
}

// Does its work once per preparation. The parent goes first because the bone's matrix is built on
// the parent's and its animation state starts as a copy of the parent's. An animation set on one
// bone thus runs down to its descendants until one with its own takes over.
void CBoneCache::EvalLow(int bone) {
  if (finalBones[bone].touch == currentTouch) return;
  const int parent = finalBones[bone].parent;
  if (parent >= 0) {
    EvalLow(parent);
    animStates[bone] = animStates[parent];
  } else {
    animStates[bone] = boneAnimState_t{};
  }
  T2_TransformBone(bone, *this);
  // Stamped after the work, so that a matching stamp means a finished matrix.
  finalBones[bone].touch = currentTouch;
}

// Smoothing works on a separate copy. The final matrices stay unsmoothed, so children, bolts and
// ragdolls don't build on the delayed pose.
const mdxaBone_t& CBoneCache::EvalForRender(int bone) {
  if (finalBones[bone].touch != currentTouch) {
    finalBones[bone].touchRender = currentTouchRender;
    EvalLow(bone);
  }
  if (!smoothingActive) return finalBones[bone].boneMatrix;
  cachedBone_t& smoothed = smoothBones[bone];
  if (smoothed.touch != currentTouch) {
    const mdxaBone_t& now = finalBones[bone].boneMatrix;
    // Mixes only with a copy smoothed at the previous drawing; a bone with an older stamp starts
    // afresh from its current matrix, not from an outdated pose.
    if (smoothed.touch == lastTouch) {
      for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 4; c++) {
          const float s = now.matrix[r][c];
          // The factor is the share of the old value: from 8 towards 4 at 0.25 gives 4 + 0.25 × 4
          // = 5.
          smoothed.boneMatrix.matrix[r][c] = s + smoothFactor * (smoothed.boneMatrix.matrix[r][c] - s);
        }
      }
    } else {
      smoothed.boneMatrix = now;
    }
    // Mixing rotations entry by entry changes the length of their rows, so the scale is restored
    // before drawing.
    Unsquash(smoothed.boneMatrix, *skelBones[bone]);
    smoothed.touch = currentTouch;
  }
  return smoothed.boneMatrix;
}

// The reference points into the cache: a later evaluation overwrites the matrix, and deleting the
// cache ends it.
const mdxaBone_t& EvalBoneCache(int bone, CBoneCache* cache) {
  cache->EvalLow(bone);
  return cache->finalBones[bone].boneMatrix;
}

// Expects the parent's final matrix and the inherited animation state to be in place, as EvalLow
// leaves them. The bone's own list entry then changes that state, the frames are decoded and
// mixed, and the angle overrides come last.
void T2_TransformBone(int bone, CBoneCache& cache) {
  boneAnimState_t& s = cache.animStates[bone];
  const int frameCount = cache.skeletonHeader->frameCount;
  const mdxaSkelBone_t& skel = *cache.skelBones[bone];
  boneInfo_t* entry = nullptr;
  if (cache.boneList) {
    const int index = T2_Find_Bone_In_List(*cache.boneList, bone);
    if (index >= 0) entry = &(*cache.boneList)[index];
  }

  if (entry) {
    bool timed = true;
    if (entry->flags & BFLAG_ANIM_BLEND) {
      const int64_t t = Com_TimeDiff(cache.incomingTime, entry->blendStart);
      // The weight of the current animation rises from 0 to 1 over the blend: 50 into a blend of
      // 200 gives 0.25. At 200 the blend is over and the old animation is dropped.
      if (t >= 0 && t < entry->blendTime) {
        s.blending = true;
        s.blendPos = entry->blendFrame;
        s.blendNextFrame = entry->blendLerpFrame;
        s.blendWeight = static_cast<float>(t) / static_cast<float>(entry->blendTime);
      } else {
        s.blending = false;
      }
    } else if (!(entry->flags & (BFLAG_ANIM | BFLAG_ANIM_LOOP)) && !cache.noBlend) {
      timed = false;  // plays what it inherited, blend included
    } else {
      s.blending = false;
    }
    if (timed && (entry->flags & (BFLAG_ANIM | BFLAG_ANIM_LOOP)))
      T2_TimingModel(*entry, cache.incomingTime, frameCount, s.curFrame, s.nextFrame, s.lerpWeight);
    if (cache.noLerp || (entry->flags & BFLAG_ANIM_NOLERP)) s.lerpWeight = 0;
  }

  // Frames may come from an entry or from the parent, so they are checked here, just before
  // decoding. A frame outside the table becomes 0.
  if (OutsideFrames(s.nextFrame, frameCount)) s.nextFrame = 0;
  if (OutsideFrames(s.curFrame, frameCount)) s.curFrame = 0;
  // Written as a negated test so that a NaN is caught as well. With 100 frames a position of 100.5
  // still passes, and the decoding below holds it to frame 99.
  if (!(s.blendPos >= 0) || s.blendPos >= frameCount + 1) s.blendPos = 0;
  if (OutsideFrames(s.blendNextFrame, frameCount)) s.blendNextFrame = 0;

  mdxaBone_t anim, next;
  Decode(anim, cache, bone, s.curFrame);
  // A weight of 0 saves decoding the second frame.
  if (s.lerpWeight != 0) {
    const mdxaBone_t current = anim;
    Decode(next, cache, bone, s.nextFrame);
    Mix(anim, next, s.lerpWeight, current);
  }
  if (s.blending) {
    // A position in the last frame's step would name the frame past the table.
    const int whole = static_cast<int>(s.blendPos);
    const float fraction = s.blendPos - static_cast<float>(whole);
    mdxaBone_t from, fromNext, blended;
    Decode(from, cache, bone, whole < frameCount ? whole : frameCount - 1);
    Decode(fromNext, cache, bone, s.blendNextFrame);
    Mix(blended, from, fraction, fromNext);
    const mdxaBone_t current = anim;
    Mix(anim, current, s.blendWeight, blended);
  }

  const int parent = cache.finalBones[bone].parent;
  // A root bone hangs on the root matrix, which is how the model's placement enters the whole
  // skeleton.
  const mdxaBone_t& p = parent >= 0 ? cache.finalBones[parent].boneMatrix : cache.rootMatrix;
  mdxaBone_t& out = cache.finalBones[bone].boneMatrix;
  // Without an entry the flags are 0, so none of the branches below touches the null override.
  const int flags = entry ? entry->flags : 0;
  // A preparation for drawing keeps drawing's copy even for bones the back end asks for later,
  // after the front end has lowered its flag.
  const bool forDrawing = cache.currentTouchRender != 0;
  const mdxaBone_t* o = entry ? (forDrawing ? &entry->renderMatrix : &entry->overrideMatrix) : nullptr;

  if (flags & BFLAG_ANGLES_REPLACE) {
    mdxaBone_t first;
    Multiply_3x4Matrix(&first, &p, &anim);
    // A blend time of 0 holds the override without limit. Otherwise it holds up to and including
    // start plus blend time, and the animation shows after that.
    if (entry->boneBlendTime == 0 || Com_TimeDiff(cache.incomingTime, entry->boneBlendStart) <= entry->boneBlendTime) {
      mdxaBone_t t, held;
      Multiply_3x4Matrix(&t, &first, &skel.basePose);
      const float scale = RowLength(t, 0);
      for (int r = 0; r < 3; r++) {
        // Only the rotation is replaced, at the animated bone's scale. The position stays the
        // animated one, so the bone doesn't leave its joint.
        for (int c = 0; c < 3; c++) held.matrix[r][c] = o->matrix[r][c] * scale;
        held.matrix[r][3] = t.matrix[r][3];
      }
      Multiply_3x4Matrix(&out, &held, &skel.basePoseInverse);
    } else {
      out = first;
    }
  } else if (flags & BFLAG_ANGLES_PRE) {
    // The override stands in place of the animation's matrix here, so the decoded frames have no
    // effect on this bone.
    Multiply_3x4Matrix(&out, &p, o);
  } else {
    Multiply_3x4Matrix(&out, &p, &anim);
  }
  if (flags & BFLAG_ANGLES_POST) {
    // Applies on top of whichever branch ran above. The copy keeps the multiplication from reading
    // the matrix it is writing.
    const mdxaBone_t before = out;
    Multiply_3x4Matrix(&out, &before, o);
  }
  if (cache.unsquash) Unsquash(out, skel);
}
