// The plug-in's entry points: what it registers with GIMP (query) and the
// dispatch of each call to loading, thumbnails or export (run).
#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "ExportDialog.h"
#include "ExportSettings.h"
#include "Procedures.h"
#include "SpriteExport.h"
#include "SpriteLoading.h"

namespace {

using namespace vantrel_gimp;

const char* const kAuthor = "The Vantrel developers";
const char* const kDate = "2026";

void registerLoading() {
    // Callers pass arguments by position, and load reads the file name at index 1, so the order
    // here must match it. The casts are there because GimpParamDef has non-const string fields.
    static const GimpParamDef arguments[] = {
        {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
         const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
        {GIMP_PDB_STRING, const_cast<gchar*>("filename"),
         const_cast<gchar*>("The name of the file to load")},
        {GIMP_PDB_STRING, const_cast<gchar*>("raw-filename"),
         const_cast<gchar*>("The name entered")},
    };
    static const GimpParamDef results[] = {
        {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Output image")},
    };
    gimp_install_procedure(
        kLoadProcedure, "Loads RLE sprites",
        "Opens an RLE sprite as one layer: indexed with the file's palette for store type 1, RGBA "
        "for the other store types. The team-colour mask becomes the channel \"Team colour\" and "
        "the file's description the image comment.",
        kAuthor, kAuthor, kDate, "RLE sprite", nullptr, GIMP_PLUGIN, G_N_ELEMENTS(arguments),
        G_N_ELEMENTS(results), arguments, results);
    // The handlers refer to the procedure by name, so it has to be installed before them.
    gimp_register_file_handler_mime(kLoadProcedure, kMimeType);
    gimp_register_magic_load_handler(kLoadProcedure, kExtensions, "", kMagic);
}

void registerThumbnails() {
    // There is no run mode in this list, so the file name is at index 0, unlike in the other two
    // procedures.
    static const GimpParamDef arguments[] = {
        {GIMP_PDB_STRING, const_cast<gchar*>("filename"),
         const_cast<gchar*>("The name of the file to load")},
        {GIMP_PDB_INT32, const_cast<gchar*>("thumb-size"),
         const_cast<gchar*>("Preferred thumbnail size")},
    };
    // Same order as the values that loadThumbnail fills in, which follow the status.
    static const GimpParamDef results[] = {
        {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Thumbnail image")},
        {GIMP_PDB_INT32, const_cast<gchar*>("image-width"),
         const_cast<gchar*>("Width of full-sized image")},
        {GIMP_PDB_INT32, const_cast<gchar*>("image-height"),
         const_cast<gchar*>("Height of full-sized image")},
    };
    gimp_install_procedure(
        kThumbnailProcedure, "Loads a thumbnail of an RLE sprite",
        "A picture of the sprite no larger than the size asked for, made of as many of its rows "
        "as it has, so that huge sprites cost little.", kAuthor,
        kAuthor, kDate, nullptr, nullptr, GIMP_PLUGIN, G_N_ELEMENTS(arguments),
        G_N_ELEMENTS(results), arguments, results);
    // Ties the thumbnail procedure to the load procedure, which must already be installed.
    gimp_register_thumbnail_loader(kLoadProcedure, kThumbnailProcedure);
}

void registerExport() {
    // Positions are fixed by their readers: save takes 0 to 2, exportWith the path at 3, and
    // settingsOf 5 to 8. A new argument also changes the count of 9 that exportWith demands.
    static const GimpParamDef arguments[] = {
        {GIMP_PDB_INT32, const_cast<gchar*>("run-mode"),
         const_cast<gchar*>("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1), "
                            "RUN-WITH-LAST-VALS (2) }")},
        {GIMP_PDB_IMAGE, const_cast<gchar*>("image"), const_cast<gchar*>("Input image")},
        {GIMP_PDB_DRAWABLE, const_cast<gchar*>("drawable"),
         const_cast<gchar*>("Drawable to export")},
        {GIMP_PDB_STRING, const_cast<gchar*>("filename"),
         const_cast<gchar*>("The name of the file to export the image in")},
        {GIMP_PDB_STRING, const_cast<gchar*>("raw-filename"),
         const_cast<gchar*>("The name entered")},
        {GIMP_PDB_INT32, const_cast<gchar*>("store-type"),
         const_cast<gchar*>("Store type { 1, 3, 6, 7, 8, 9 }, or 0: the store type, palette "
                            "depth, palette mode and dithering the image was opened or last "
                            "exported with (what gimp-file-save passes)")},
        {GIMP_PDB_INT32, const_cast<gchar*>("palette-depth"),
         const_cast<gchar*>("Bits per palette entry, store types 1 and 9 { 16, 32 }")},
        {GIMP_PDB_INT32, const_cast<gchar*>("palette-mode"),
         const_cast<gchar*>(
             "How the palette is made, store types 1 and 9 { EXACT (0), QUANTIZE (1), "
             "OCTREE (2), AUTO (3) }")},
        {GIMP_PDB_INT32, const_cast<gchar*>("dither"),
         const_cast<gchar*>("Error-diffusion dithering { FALSE (0), TRUE (1) }")},
    };
    // There are no results besides the status, hence the 0 and the null array.
    gimp_install_procedure(
        kSaveProcedure, "Exports RLE sprites",
        "Exports the drawable as an RLE sprite of the given store type. With the exact and "
        "automatic palettes an indexed image keeps its colour map in its order as the palette of "
        "store types 1 and 9; the channel \"Team colour\", when there is one, gives their "
        "team-colour mask.",
        kAuthor, kAuthor, kDate, "RLE sprite", "RGB*, INDEXED*", GIMP_PLUGIN,
        G_N_ELEMENTS(arguments), 0, arguments, nullptr);
    gimp_register_file_handler_mime(kSaveProcedure, kMimeType);
    gimp_register_save_handler(kSaveProcedure, kExtensions, "");
}

void query() {
    // Comes before registerThumbnails, which names the load procedure.
    registerLoading();
    registerThumbnails();
    registerExport();
}

// The values a call returns; GIMP reads them after run has returned.
struct Reply {
    // Room for the status and three results, which loadThumbnail uses in full. A procedure with
    // more results needs a larger array.
    GimpParam values[4];
    // Holds the characters that values[1] points to after a failure, so it must live as long as
    // the values.
    std::string message;

    void fail(GimpPDBStatusType status, const char* text, gint* count) {
        // The text is copied first because it may not outlive the call: the overload below frees
        // the error that owns it. The count becomes 2, status and message, whatever results were
        // planned.
        message = text;
        values[0].data.d_status = status;
        values[1].type = GIMP_PDB_STRING;
        values[1].data.d_string = message.data();
        *count = 2;
    }
    // Takes ownership of the error, which must not be null: a function that reports failure has to
    // have set it.
    void fail(GError* error, gint* count) {
        fail(GIMP_PDB_EXECUTION_ERROR, error->message, count);
        g_error_free(error);
    }
};

void load(const GimpParam* param, gint nparams, Reply& reply, gint* count) {
    // The third argument, the name entered, is required but not read.
    if (nparams < 3) return reply.fail(GIMP_PDB_CALLING_ERROR, "Expected 3 arguments.", count);
    GError* error = nullptr;
    const gint32 image = loadSprite(param[1].data.d_string, &error);
    // An image ID of -1 means failure, and then the error holds the reason.
    if (image == -1) return reply.fail(error, count);
    reply.values[1].type = GIMP_PDB_IMAGE;
    reply.values[1].data.d_image = image;
    *count = 2;
}

void loadThumbnail(const GimpParam* param, gint nparams, Reply& reply, gint* count) {
    if (nparams < 2) return reply.fail(GIMP_PDB_CALLING_ERROR, "Expected 2 arguments.", count);
    GError* error = nullptr;
    gint width = 0, height = 0;
    const gint32 image =
        vantrel_gimp::loadThumbnail(param[0].data.d_string, param[1].data.d_int32, &width, &height, &error);
    if (image == -1) return reply.fail(error, count);
    reply.values[1].type = GIMP_PDB_IMAGE;
    reply.values[1].data.d_image = image;
    reply.values[2].type = GIMP_PDB_INT32;
    // The size of the full image, not of the thumbnail.
    reply.values[2].data.d_int32 = width;
    reply.values[3].type = GIMP_PDB_INT32;
    reply.values[3].data.d_int32 = height;
    *count = 4;
}

ExportSettings settingsOf(const GimpParam* param) {
    // Filled by position, in the field order of ExportSettings: store type, palette depth, palette
    // mode, dither. Reordering those fields would mix up the values without a compile error, as
    // all are gint32. The caller must have checked that there are nine arguments.
    return {param[5].data.d_int32, param[6].data.d_int32, param[7].data.d_int32,
            param[8].data.d_int32};
}

// Exports with the settings of the user, of the last export, or of the call.
void exportWith(GimpRunMode mode, const GimpParam* param, gint nparams, gint32 original,
                gint32 image, gint32 drawable, Reply& reply, gint* count) {
    ExportSettings settings;
    switch (mode) {
        case GIMP_RUN_INTERACTIVE: {
            // Read from the original, where rememberSettings keeps them; image may be a temporary
            // copy.
            settings = initialSettings(original);
            // Describes the drawable that will be written, after any conversion by
            // gimp_export_image, so the dialog matches the export.
            const ExportSubject subject{
                gimp_drawable_is_indexed(drawable) != FALSE,
                gimp_image_get_channel_by_name(image, kTeamColourChannel) != -1};
            if (!runExportDialog(settings, subject)) {
                // The count stays at 1, so GIMP gets the status alone. The return goes back to
                // save, which still deletes the temporary copy.
                reply.values[0].data.d_status = GIMP_PDB_CANCEL;
                return;
            }
            break;
        }
        case GIMP_RUN_WITH_LAST_VALS:
            // File > Overwrite and File > Export to: the image's own settings,
            // so a sprite keeps the store type it was opened or exported with.
            settings = initialSettings(original);
            break;
        case GIMP_RUN_NONINTERACTIVE:
            // save lets a call with five arguments through, enough for the other modes, but here
            // indices 5 to 8 are read.
            if (nparams != 9)
                return reply.fail(GIMP_PDB_CALLING_ERROR, "Expected 9 arguments.", count);
            settings = settingsOf(param);
            // gimp-file-save passes zeros for the arguments of the format:
            // store type 0 stands for the image's own settings.
            if (settings.storeType == 0) settings = initialSettings(original);
            // A script's values arrive unchecked. Store type 9 with a palette depth of 24, for
            // example, ends here with "The palette depth must be 16 or 32." and no file is
            // written.
            if (const char* problem = settingsProblem(settings))
                return reply.fail(GIMP_PDB_CALLING_ERROR, problem, count);
            break;
    }
    GError* error = nullptr;
    if (!exportSprite(param[3].data.d_string, image, drawable, settings, &error))
        return reply.fail(error, count);
    // Reached only after a successful export, so a failed or cancelled one leaves the kept
    // settings as they were. They go to the original because save deletes the copy. Scripts and
    // repeated exports do not change what the dialog starts with.
    if (mode == GIMP_RUN_INTERACTIVE) rememberSettings(original, settings);
}

// The top layer of the image, made the active drawable; -1 without layers.
gint32 activateTopLayer(gint32 image) {
    gint count = 0;
    gint32* layers = gimp_image_get_layers(image, &count);
    // GIMP lists layers from the top down, so the first is the top one. The array belongs to the
    // caller and is freed even when empty.
    const gint32 top = count > 0 ? layers[0] : -1;
    g_free(layers);
    // This changes the artist's open image, not a copy, since save calls it before
    // gimp_export_image.
    if (top != -1) gimp_image_set_active_layer(image, top);
    return top;
}

void save(const GimpParam* param, gint nparams, Reply& reply, gint* count) {
    // Five arguments reach as far as the file names; exportWith asks a script for all nine.
    if (nparams < 5) return reply.fail(GIMP_PDB_CALLING_ERROR, "Expected 9 arguments.", count);
    const auto mode = static_cast<GimpRunMode>(param[0].data.d_int32);
    // Kept apart because gimp_export_image may replace image with a copy, while the settings
    // belong to the image the user has open.
    const gint32 original = param[1].data.d_int32;
    gint32 image = original;
    gint32 drawable = param[2].data.d_int32;
    // A script's call skips the conversion below and keeps this value, so nothing is deleted at
    // the end.
    GimpExportReturn exported = GIMP_EXPORT_IGNORE;
    if (mode != GIMP_RUN_NONINTERACTIVE) {
        // Only the dialog needs a display: without one a script's
        // RUN-WITH-LAST-VALS export would end the plug-in in GTK.
        if (mode == GIMP_RUN_INTERACTIVE) gimp_ui_init(kBinary, FALSE);
        // GIMP passes the active drawable, which is the "Team colour" channel
        // while the artist paints it: the sprite is the layers, not the mask.
        if (!gimp_item_is_layer(drawable)) drawable = activateTopLayer(image);
        // Works on a flattened copy when the image has several layers or is greyscale.
        exported =
            gimp_export_image(&image, &drawable, "RLE",
                              static_cast<GimpExportCapabilities>(GIMP_EXPORT_CAN_HANDLE_RGB |
                                                                  GIMP_EXPORT_CAN_HANDLE_INDEXED |
                                                                  GIMP_EXPORT_CAN_HANDLE_ALPHA));
        // Nothing was copied in this case, so there is no image to delete.
        if (exported == GIMP_EXPORT_CANCEL) {
            reply.values[0].data.d_status = GIMP_PDB_CANCEL;
            return;
        }
    }
    exportWith(mode, param, nparams, original, image, drawable, reply, count);
    // Only GIMP_EXPORT_EXPORT means that image is now a copy; after GIMP_EXPORT_IGNORE it is still
    // the user's own image and must stay. exportWith returns here after a failure or a cancel as
    // well, so the copy goes in those cases too.
    if (exported == GIMP_EXPORT_EXPORT) gimp_image_delete(image);
}

void run(const gchar* name, gint nparams, const GimpParam* param, gint* count, GimpParam** values) {
    // Static because GIMP gets a pointer into it and reads it after this function has returned.
    static Reply reply;
    // Starts as a success with the status alone. The handlers change the status only on failure or
    // cancel, and raise the count when they add values.
    reply.values[0].type = GIMP_PDB_STATUS;
    reply.values[0].data.d_status = GIMP_PDB_SUCCESS;
    *count = 1;
    *values = reply.values;
    // The handlers reach pixels through GEGL buffers, so GEGL has to be ready before the dispatch.
    gegl_init(nullptr, nullptr);
    try {
        if (std::strcmp(name, kLoadProcedure) == 0) {
            load(param, nparams, reply, count);
        } else if (std::strcmp(name, kThumbnailProcedure) == 0) {
            loadThumbnail(param, nparams, reply, count);
        } else if (std::strcmp(name, kSaveProcedure) == 0) {
            save(param, nparams, reply, count);
        } else {
            reply.fail(GIMP_PDB_CALLING_ERROR, "Unknown procedure.", count);
        }
    } catch (const std::bad_alloc&) {
        // The caller is C code, which an exception must not enter, so running out of memory
        // becomes an ordinary failed call.
        reply.fail(GIMP_PDB_EXECUTION_ERROR, "Not enough memory.", count);
    }
}

}  // namespace

// No init or quit step: GIMP calls query to learn the procedures and run for each use of one.
const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, query, run};

// Expands to the program's main function, which hands PLUG_IN_INFO to libgimp, so that name must
// stay.
MAIN()
