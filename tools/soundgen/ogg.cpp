/*
 * Encodes planar float audio as an Ogg Vorbis stream in memory and decodes such a stream again to
 * measure it. A caller makes a ByteBuffer of fixed capacity, passes it to one of the two encoders,
 * and can hand the same buffer to decodeCheck before freeing it. Bytes arrive page by page, and a
 * page that does not fit makes the encode fail instead of growing the buffer.
 */
#include "soundgen/ogg.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Declarations only: the decoder itself comes from the stb library.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>
#include <vorbis/vorbisenc.h>

ByteBuffer bufferCreate(int32_t capacity) {
    ByteBuffer buffer = {};
    buffer.data = (unsigned char*)malloc((size_t)capacity);
    // A failed allocation leaves a capacity of 0, so the first page is refused and the encode
    // returns false.
    buffer.capacity = buffer.data ? capacity : 0;
    return buffer;
}

void bufferFree(ByteBuffer& buffer) {
    free(buffer.data);
    // Clearing the pointer makes a second bufferFree harmless, since free accepts null.
    buffer = ByteBuffer{};
}

static bool appendBytes(ByteBuffer& out, const unsigned char* bytes, long count) {
    // A part is copied whole or not at all: at size 990 of 1000, 10 bytes fit, while 11 are
    // refused and the size stays 990.
    if (out.size + count > out.capacity) return false;
    memcpy(out.data + out.size, bytes, (size_t)count);
    out.size += (int32_t)count;
    return true;
}

static bool appendPage(ByteBuffer& out, const ogg_page& page) {
    return appendBytes(out, page.header, page.header_len) && appendBytes(out, page.body, page.body_len);
}

bool encodeOgg(const Clip& clip, uint32_t serial, float quality, const char* title, ByteBuffer& out) {
    const float* planes[2] = {clip.left, clip.right};
    return encodeOggPlanar(planes, 2, clip.length, sampleRate, serial, quality, title, out);
}

bool encodeOggPlanar(const float* const* planes, int32_t channelCount, int32_t frames, int32_t rate,
                     uint32_t serial, float quality, const char* title, ByteBuffer& out) {
    out.size = 0;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channelCount, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", title);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, (int)serial);

    bool ok = true;
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // The headers get pages of their own, as decoders expect.
    while (ogg_stream_flush(&stream, &page) != 0) ok = ok && appendPage(out, page);

    const int32_t chunk = 1024;
    int32_t written = 0;
    bool finished = false;
    while (!finished && ok) {
        int32_t count = frames - written;
        if (count > chunk) count = chunk;
        if (count > 0) {
            float** buffers = vorbis_analysis_buffer(&dsp, count);
            for (int32_t c = 0; c < channelCount; c++) {
                memcpy(buffers[c], planes[c] + written, sizeof(float) * (size_t)count);
            }
            vorbis_analysis_wrote(&dsp, count);
            written += count;
        } else {
            // Writing zero frames tells libvorbis that the input has ended. For 2500 frames the
            // passes write 1024, 1024, 452 and then 0; the last page then carries the
            // end-of-stream mark that sets finished.
            vorbis_analysis_wrote(&dsp, 0);
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    // Once an append fails, ok stays false: later pages are drained but not
                    // stored, and the outer loop stops.
                    ok = ok && appendPage(out, page);
                    if (ogg_page_eos(&page)) finished = true;
                }
            }
        }
    }

    // The block and the analysis state refer to info, so info is cleared last. A failed append
    // comes through here too.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return ok;
}

DecodeInfo decodeCheck(const ByteBuffer& buffer, Clip* into) {
    DecodeInfo result = {};
    int error = 0;
    stb_vorbis* decoder = stb_vorbis_open_memory(buffer.data, buffer.size, &error, nullptr);
    if (!decoder) return result;
    stb_vorbis_info info = stb_vorbis_get_info(decoder);
    result.channels = info.channels;
    result.rate = (int32_t)info.sample_rate;
    float block[4096];
    if (into) into->length = 0;
    for (;;) {
        // The 4096 counts floats, not frames, so a call yields at most 2048 stereo frames.
        int frames = stb_vorbis_get_samples_float_interleaved(decoder, 2, block, 4096);
        if (frames <= 0) break;
        for (int i = 0; i < frames * 2; i++) {
            float v = block[i] < 0.0f ? -block[i] : block[i];
            if (v > result.peak) result.peak = v;
        }
        // Frames past the capacity of into are still counted and measured, so result.frames can
        // exceed into->length.
        for (int i = 0; into && i < frames && into->length < into->capacity; i++) {
            into->left[into->length] = block[i * 2];
            into->right[into->length] = block[i * 2 + 1];
            into->length++;
        }
        result.frames += frames;
    }
    stb_vorbis_close(decoder);
    result.ok = true;
    return result;
}
