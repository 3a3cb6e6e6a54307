/*
 * Turns positioned text runs into a PDF held in a string, and looks up paper sizes with libpaper.
 * drawPdf loads four font faces through fontconfig, then draws each form scaled and centred on the
 * paper, run by run, with every character set at its own cell. Cairo hands the finished bytes to
 * appendBytes, which adds them to the caller's string, so that string must stay in place until the
 * surface is finished. A missing face or a cairo error gives an error code and an empty string.
 */
#include "printer/pdf.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <paper.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"
#include "platform/errors.h"

namespace klg {
namespace {

constexpr double kMarginPt = 6 * 72 / 25.4;
// Characters stand as tall at every pitch, as the pins of a print head do;
// only their width follows the pitch.
constexpr double kGlyphHeightPt = 10;
constexpr double kBaselinePt = 7.5;  // below the top of the line
constexpr double kUnderlineBelowPt = 1.6;
constexpr double kUnderlinePt = 0.6;
constexpr const char* kFamily = "DejaVu Sans Mono";

// The four faces of the family: plain, bold, oblique, bold oblique.
struct Faces {
  // Indexed by style: 1 for bold plus 2 for oblique. loadFaces and drawRun must agree on this.
  std::array<cairo_font_face_t*, 4> face{};
  double advance = 0.6;  // width of a cell at a font size of 1
  ~Faces() {
    for (cairo_font_face_t* f : face) {
      if (f != nullptr) cairo_font_face_destroy(f);
    }
  }
};

// Returns a face the caller must destroy, or null. Fontconfig answers with the nearest font when
// the wanted one is not installed, so the family found is compared by name.
cairo_font_face_t* findFace(bool bold, bool italic) {
  FcPattern* want = FcPatternCreate();
  FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
  FcPatternAddInteger(want, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(want, FC_SLANT, italic ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, want, FcMatchPattern);
  FcDefaultSubstitute(want);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, want, &result);
  FcPatternDestroy(want);
  if (found == nullptr) return nullptr;
  FcChar8* family = nullptr;
  cairo_font_face_t* face = nullptr;
  // Another family has other cell widths and lacks glyphs: better no PDF.
  if (FcPatternGetString(found, FC_FAMILY, 0, &family) == FcResultMatch &&
      std::strcmp(reinterpret_cast<const char*>(family), kFamily) == 0) {
    face = cairo_ft_font_face_create_for_pattern(found);
  }
  FcPatternDestroy(found);
  return face;
}

// After a failure the faces already loaded are released by the destructor of Faces.
bool loadFaces(Faces& faces, cairo_t* cr) {
  for (int i = 0; i < 4; ++i) {
    faces.face[i] = findFace(i & 1, i & 2);
    if (faces.face[i] == nullptr) return false;
  }
  cairo_set_font_face(cr, faces.face[0]);
  // At size 1 the advance is a fraction of the font size. The plain face is measured for all four,
  // which relies on the family being monospaced.
  cairo_set_font_size(cr, 1);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, "0", &extents);
  if (extents.x_advance <= 0) return false;
  faces.advance = extents.x_advance;
  return true;
}

void drawRun(cairo_t* cr, const Faces& faces, const TextRun& run) {
  int index = (run.style.bold ? 1 : 0) + (run.style.italic ? 2 : 0);
  cairo_set_font_face(cr, faces.face[index]);
  cairo_matrix_t size;
  // Stretches the width alone: with an advance of 0.6, a pitch of 7.2 points gives 12 across
  // against the fixed 10 down.
  cairo_matrix_init_scale(&size, run.pitch / faces.advance, kGlyphHeightPt);
  cairo_set_font_matrix(cr, &size);
  std::string utf8;
  for (char c : run.text) utf8 += cp437Utf8(static_cast<uint8_t>(c));
  double baseline = run.y + kBaselinePt;
  cairo_glyph_t* glyphs = nullptr;
  int glyphCount = 0;
  cairo_text_cluster_t* clusters = nullptr;
  int clusterCount = 0;
  cairo_text_cluster_flags_t flags{};
  cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
  if (cairo_scaled_font_text_to_glyphs(font, run.x, baseline, utf8.data(),
                                       static_cast<int>(utf8.size()), &glyphs, &glyphCount,
                                       &clusters, &clusterCount, &flags) == CAIRO_STATUS_SUCCESS) {
    // One cluster a character: each is put at its own cell.
    int glyph = 0;
    for (int cell = 0; cell < clusterCount && glyph < glyphCount; ++cell) {
      if (clusters[cell].num_glyphs <= 0) continue;
      double left = run.x + cell * run.pitch;
      // Moves all glyphs of the cluster by the same amount, so the first lands on the cell's left
      // edge and rounding in the font's advances cannot add up along the run.
      double shift = left - glyphs[glyph].x;
      for (int g = 0; g < clusters[cell].num_glyphs; ++g) glyphs[glyph + g].x += shift;
      glyph += clusters[cell].num_glyphs;
    }
    // Passing the text and clusters along with the glyphs is what keeps the PDF searchable.
    cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs, glyphCount,
                           clusters, clusterCount, flags);
    cairo_glyph_free(glyphs);
    cairo_text_cluster_free(clusters);
  }
  if (run.style.underline) {
    cairo_rectangle(cr, run.x, baseline + kUnderlineBelowPt,
                    run.pitch * static_cast<double>(run.text.size()), kUnderlinePt);
    cairo_fill(cr);
  }
}

void drawPage(cairo_t* cr, const Faces& faces, const PrintedPage& page, const PaperSize& paper) {
  // On 612 by 792 paper the width allows 578 / 612 = 0.944 and an 11 inch form's height 0.957, so
  // 0.944 is used. The 1.0 keeps small forms from being enlarged.
  double scale = std::min({1.0, (paper.width - 2 * kMarginPt) / kFormWidthPt,
                           (paper.height - 2 * kMarginPt) / page.length});
  cairo_save(cr);
  // Moved before scaling, so the offsets are in points of the paper.
  cairo_translate(cr, (paper.width - kFormWidthPt * scale) / 2,
                  (paper.height - page.length * scale) / 2);
  cairo_scale(cr, scale, scale);
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (const TextRun& run : page.runs) drawRun(cr, faces, run);
  cairo_restore(cr);
  cairo_show_page(cr);
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

PaperSize paperSize(const std::string& name) {
  paperinit();
  const struct paper* info = name.empty() ? nullptr : paperinfo(name.c_str());
  if (info == nullptr) {
    char* system = systempapername();
    if (system != nullptr) info = paperinfo(system);
    // systempapername returns allocated memory that the caller frees; free accepts null.
    std::free(system);
  }
  if (info == nullptr) info = paperinfo(defaultpapername());
  // If no paper is known at all, the defaults of PaperSize stand and the name stays empty.
  PaperSize paper;
  if (info != nullptr) {
    paper.name = papername(info);
    paper.width = paperpswidth(info);
    paper.height = paperpsheight(info);
  }
  paperdone();
  return paper;
}

int drawPdf(const std::vector<PrintedPage>& pages, const PaperSize& paper, std::string& pdf) {
  pdf.clear();
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(appendBytes, &pdf, paper.width, paper.height);
  cairo_t* cr = cairo_create(surface);
  int code = 0;
  {
    // The block makes the faces go before the font caches are reset below, which must not happen
    // while they are in use.
    Faces faces;
    if (!loadFaces(faces, cr)) {
      code = kErrDeviceFault;
    } else {
      for (const PrintedPage& page : pages) drawPage(cr, faces, page, paper);
    }
    // A cairo context keeps its first error, so one check covers all the drawing above.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) code = kErrDeviceFault;
    cairo_destroy(cr);
  }
  // Writes out the rest of the document through appendBytes, so the status is read after it.
  cairo_surface_finish(surface);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) code = kErrDeviceFault;
  cairo_surface_destroy(surface);
  // The font caches of cairo and fontconfig are let go with the document:
  // a job is rare, and nothing of it should outlive it.
  cairo_debug_reset_static_data();
  FcFini();
  if (code != 0) pdf.clear();
  return code;
}

}  // namespace klg
