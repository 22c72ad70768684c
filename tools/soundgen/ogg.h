// Ogg Vorbis output: encode a clip with libvorbisenc into memory, check it
// by decoding, and put the bytes in place atomically.
#pragma once

#include <stdint.h>

#include "soundgen/dsp.h"

// Encoded file bytes; the capacity is fixed from the clip's length.
struct ByteBuffer {
    unsigned char* data;
    int32_t size;
    int32_t capacity;
};

ByteBuffer bufferCreate(int32_t capacity);
void bufferFree(ByteBuffer& buffer);

// Fixed serial numbers keep the output identical on every run.
bool encodeOgg(const Clip& clip, uint32_t serial, float quality, const char* title, ByteBuffer& out);
// The same for any number of channels (planes[c] holds frames samples of
// channel c, in Vorbis's channel order) at any rate.
bool encodeOggPlanar(const float* const* planes, int32_t channelCount, int32_t frames, int32_t rate,
                     uint32_t serial, float quality, const char* title, ByteBuffer& out);

// Decodes the bytes the way the game does (stb_vorbis, float samples),
// keeping the samples in into (up to its capacity) when it is given.
struct DecodeInfo {
    bool ok;
    int32_t channels;
    int32_t rate;
    int32_t frames;
    float peak;
};

DecodeInfo decodeCheck(const ByteBuffer& buffer, Clip* into);
