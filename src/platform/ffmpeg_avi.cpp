/*
 * Writes a capture as an AVI through FFmpeg: 32-bit pictures converted and compressed, with
 * uncompressed 8-bit mono sound interleaved beside them. Opening builds the streams and writes the
 * header into a temporary file, the write calls append to it, and closing flushes the encoder,
 * ends the file and has it replace the named one only if all of that worked. Pictures and sound
 * share one packet but count their own time. A failed open releases whatever was built so far, and
 * its reason outlives the AviFile in a buffer common to all of them.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "hostio/avi_file.h"
#include "hostio/user_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

struct AviFile {
  ReplacedFile file;
  AVFormatContext* format;
  AVStream* video;
  AVStream* audio;
  AVCodecContext* encoder;
  SwsContext* converter;
  AVFrame* picture;
  AVPacket* packet;
  // Both counters serve as the next timestamp of their stream, in units of 1/25 s here and of one
  // sample below; 1764 samples last as long as one picture.
  int64_t framesWritten;
  int64_t samplesWritten;
};

namespace {

constexpr int kFrameRate = 25;
constexpr int kSampleRate = 44100;
constexpr int kLongestGop = 600;

// Kept outside AviFile because a failed open or a close deletes that object before the caller can
// ask for the reason.
char failureReason[AV_ERROR_MAX_STRING_SIZE + 64] = "";

// FFmpeg's own text for its error code; 0 as a convenience for the callers' results.
int noteError(int code) {
  av_strerror(code, failureReason, sizeof failureReason);
  return 0;
}

void noteReason(const char* reason) {
  std::snprintf(failureReason, sizeof failureReason, "%s", reason);
}

// Lossless first: a capture is usually edited afterwards.
constexpr AviCodec kCandidates[] = {
    {"ffv1", "FFV1 (sans perte)"},
    {"huffyuv", "HuffYUV (sans perte)"},
    {"mpeg4", "MPEG-4 partie 2 (compact)"},
    {"mjpeg", "Motion JPEG (compact)"},
};

// The encoder's own pixel format when it takes 32-bit pictures as they are, else its first.
AVPixelFormat encoderFormat(const AVCodec* codec) {
  // Without a list the answer is AV_PIX_FMT_NONE, which openVideo turns into formatRefused.
  if (!codec->pix_fmts) return AV_PIX_FMT_NONE;
  for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
    if (*f == AV_PIX_FMT_BGR0 || *f == AV_PIX_FMT_BGRA || *f == AV_PIX_FMT_RGB32) return *f;
  }
  return codec->pix_fmts[0];
}

// Takes an AviFile built only in part: its pointers start null and FFmpeg's free functions accept
// that. The streams belong to the format context and go with it, but its pb does not, so it is
// closed first.
void release(AviFile* avi) {
  sws_freeContext(avi->converter);
  av_frame_free(&avi->picture);
  av_packet_free(&avi->packet);
  avcodec_free_context(&avi->encoder);
  if (avi->format) {
    if (avi->format->pb) avio_closep(&avi->format->pb);
    avformat_free_context(avi->format);
  }
  delete avi;
}

AviFile* fail(AviFile* avi, AviStep step, AviStep* failed) {
  *failed = step;
  // The replacement's own reason, when there is one, takes precedence over FFmpeg's; it is copied
  // now because release deletes avi.
  if (avi->file.reason[0]) noteReason(avi->file.reason);
  finishReplacingFile(&avi->file, 0);
  release(avi);
  return nullptr;
}

// On failure it returns the step that stopped it and leaves its allocations in avi, for fail to
// release.
AviStep openVideo(AviFile* avi, int width, int height, const char* codecName) {
  avi->video = avformat_new_stream(avi->format, nullptr);
  if (!avi->video) return AviStep::videoStream;
  const AVCodec* codec = avcodec_find_encoder_by_name(codecName);
  if (!codec) return AviStep::codecNotOpened;
  const AVPixelFormat pixels = encoderFormat(codec);
  avi->encoder = avcodec_alloc_context3(codec);
  if (!avi->encoder || pixels == AV_PIX_FMT_NONE) return AviStep::formatRefused;
  avi->encoder->width = width;
  avi->encoder->height = height;
  avi->encoder->pix_fmt = pixels;
  // One tick per picture, so a picture's timestamp is simply its number.
  avi->encoder->time_base = AVRational{1, kFrameRate};
  avi->encoder->framerate = AVRational{kFrameRate, 1};
  // Key frames come where the capture asks for them (and the first one, which any decoder
  // needs), not on the encoder's own rhythm.
  avi->encoder->gop_size = kLongestGop;
  avi->encoder->max_b_frames = 0;
  if (codec->id == AV_CODEC_ID_MJPEG) avi->encoder->color_range = AVCOL_RANGE_JPEG;
  // Must be decided before avcodec_open2, which is when the encoder produces its headers.
  if (avi->format->oformat->flags & AVFMT_GLOBALHEADER) {
    avi->encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  if (avcodec_open2(avi->encoder, codec, nullptr) < 0) return AviStep::codecNotOpened;
  // Copied only once the encoder is open, since opening may fill in extradata the file's header
  // needs.
  if (avcodec_parameters_from_context(avi->video->codecpar, avi->encoder) < 0) {
    return AviStep::formatRefused;
  }
  avi->video->time_base = avi->encoder->time_base;
  // The size is the same on both sides, so only the pixel format changes and no smoothing filter
  // is needed.
  avi->converter = sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height, pixels,
                                  SWS_POINT, nullptr, nullptr, nullptr);
  avi->picture = av_frame_alloc();
  if (!avi->converter || !avi->picture) return AviStep::formatRefused;
  avi->picture->format = pixels;
  avi->picture->width = width;
  avi->picture->height = height;
  // The buffer is sized from the format, width and height set just above.
  if (av_frame_get_buffer(avi->picture, 0) < 0) return AviStep::formatRefused;
  return AviStep::opened;
}

// PCM needs no encoder, so the stream is described by hand: one byte per sample, hence 44100 * 8 =
// 352800 bits per second.
AviStep openAudio(AviFile* avi) {
  avi->audio = avformat_new_stream(avi->format, nullptr);
  if (!avi->audio) return AviStep::audioStream;
  AVCodecParameters* sound = avi->audio->codecpar;
  sound->codec_type = AVMEDIA_TYPE_AUDIO;
  sound->codec_id = AV_CODEC_ID_PCM_U8;
  sound->sample_rate = kSampleRate;
  sound->bits_per_coded_sample = 8;
  sound->block_align = 1;
  sound->bit_rate = kSampleRate * 8;
  av_channel_layout_default(&sound->ch_layout, 1);
  avi->audio->time_base = AVRational{1, kSampleRate};
  return AviStep::opened;
}

// Hands the encoder's waiting packets to the file; 0 on a write error.
int drainEncoder(AviFile* avi) {
  int written = 1;
  // Ends when the encoder wants another picture or is fully flushed. The write takes over the
  // packet's data and leaves it blank, so the same packet serves again. After a write error the
  // loop still empties the encoder, but the result stays 0.
  while (avcodec_receive_packet(avi->encoder, avi->packet) == 0) {
    // avformat_write_header may have replaced the stream's time base with its own.
    av_packet_rescale_ts(avi->packet, avi->encoder->time_base, avi->video->time_base);
    avi->packet->stream_index = avi->video->index;
    const int result = av_interleaved_write_frame(avi->format, avi->packet);
    if (result < 0) written = noteError(result);
  }
  return written;
}

}  // namespace

int listAviCodecs(AviCodec* codecs, int capacity) {
  const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
  int count = 0;
  for (const AviCodec& candidate : kCandidates) {
    const AVCodec* codec = avcodec_find_encoder_by_name(candidate.name);
    if (!codec || !avi || count >= capacity) continue;
    // Zero and negative answers, no and unknown alike, leave the codec out.
    if (avformat_query_codec(avi, codec->id, FF_COMPLIANCE_NORMAL) != 1) continue;
    codecs[count++] = candidate;
  }
  return count;
}

AviFile* openAviFile(const char* path, int width, int height, const char* codec, AviStep* failed) {
  AviFile* avi = new AviFile{};
  // Zero would be a valid descriptor, so -1 marks that no file is open yet.
  avi->file.fd = -1;
  noteReason("");
  if (!beginReplacingFile(path, &avi->file) ||
      avformat_alloc_output_context2(&avi->format, nullptr, "avi", nullptr) < 0) {
    return fail(avi, AviStep::fileNotCreated, failed);
  }
  // The "file:" prefix keeps a colon in the path from being read as an FFmpeg protocol name.
  const int opened = avio_open(&avi->format->pb,
                               (std::string("file:") + avi->file.temporary).c_str(),
                               AVIO_FLAG_WRITE);
  if (opened < 0) {
    noteError(opened);
    return fail(avi, AviStep::fileNotCreated, failed);
  }
  const AviStep video = openVideo(avi, width, height, codec);
  if (video != AviStep::opened) return fail(avi, video, failed);
  const AviStep audio = openAudio(avi);
  if (audio != AviStep::opened) return fail(avi, audio, failed);
  avi->packet = av_packet_alloc();
  if (!avi->packet) return fail(avi, AviStep::fileNotCreated, failed);
  // Both streams must exist by now, as the header describes them.
  if (avformat_write_header(avi->format, nullptr) < 0) {
    return fail(avi, AviStep::formatRefused, failed);
  }
  *failed = AviStep::opened;
  return avi;
}

int writeAviVideo(AviFile* avi, const uint32_t* topRow, int rowStride, int keyFrame) {
  // The encoder may still hold the previous picture's buffer; this gives the frame its own copy
  // before it is overwritten.
  if (av_frame_make_writable(avi->picture) < 0) return 0;
  const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(topRow)};
  // rowStride counts pixels and swscale wants bytes: 768 pixels make 3072.
  const int strides[1] = {rowStride * 4};
  sws_scale(avi->converter, source, strides, 0, avi->encoder->height, avi->picture->data,
            avi->picture->linesize);
  avi->picture->pts = avi->framesWritten++;
  avi->picture->pict_type = keyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  avi->picture->key_frame = keyFrame;
  if (avcodec_send_frame(avi->encoder, avi->picture) < 0) return 0;
  return drainEncoder(avi);
}

int writeAviAudio(AviFile* avi, const uint8_t* samples, int count) {
  if (count <= 0) return 1;
  // The samples are copied into a buffer the packet owns, as the muxer may hold it back while
  // interleaving.
  if (av_new_packet(avi->packet, count) < 0) return 0;
  std::memcpy(avi->packet->data, samples, static_cast<size_t>(count));
  avi->packet->pts = avi->packet->dts = avi->samplesWritten;
  avi->packet->duration = count;
  avi->packet->stream_index = avi->audio->index;
  avi->packet->flags |= AV_PKT_FLAG_KEY;
  avi->samplesWritten += count;
  const int result = av_interleaved_write_frame(avi->format, avi->packet);
  return result == 0 || noteError(result);
}

int closeAviFile(AviFile* avi, int keep) {
  // A null picture tells the encoder there are no more, so the packets it still holds come out
  // before the trailer is written.
  bool finished = avcodec_send_frame(avi->encoder, nullptr) == 0 && drainEncoder(avi);
  const int trailer = av_write_trailer(avi->format);
  if (trailer < 0) finished = noteError(trailer);
  const int closed = avio_closep(&avi->format->pb);
  if (closed < 0) finished = noteError(closed);
  // Done after avio_closep, which flushes the last buffered bytes; an error in any earlier step
  // keeps the file from being put in place.
  const int placed = finishReplacingFile(&avi->file, keep && finished);
  if (!placed && avi->file.reason[0]) noteReason(avi->file.reason);
  release(avi);
  return placed;
}

const char* aviFailureReason() {
  // Some failing calls return 0 without noting a reason, hence the general text.
  return failureReason[0] ? failureReason : "write error";
}
