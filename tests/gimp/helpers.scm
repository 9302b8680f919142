; Script-Fu helpers of the plug-in's batch tests. Each helper writes what it
; found to a file of "key value" lines that the C++ side reads; a failing
; call is written there as "error MESSAGE" instead of stopping the batch.

; (#t result) from thunk, or (#f message) when it raised a Script-Fu error.
(define (vt-try thunk)
  (call-with-current-continuation
    (lambda (return)
      (let ((previous *error-hook*))
        (set! *error-hook*
              (lambda parts
                (set! *error-hook* previous)
                (return (list #f (vt-text parts)))))
        (let ((result (thunk)))
          (set! *error-hook* previous)
          (list #t result))))))

(define (vt-text items)
  (let ((port (open-output-string)))
    (for-each (lambda (item) (display item port) (display " " port)) items)
    (get-output-string port)))

; Facts are pairs of a key and a value, a list value as its items, each
; followed by a space.
(define (vt-facts path facts)
  (let ((port (open-output-file path)))
    (for-each (lambda (fact)
                (display (car fact) port)
                (display " " port)
                (if (list? (cdr fact))
                    (for-each (lambda (item) (display item port) (display " " port)) (cdr fact))
                    (display (cdr fact) port))
                (newline port))
              facts)
    (close-output-port port)))

(define (vt-failed path outcome)
  (vt-facts path (list (cons "error" (cadr outcome)))))

(define (vt-first-layer image) (aref (cadr (gimp-image-get-layers image)) 0))

(define (vt-team-colour image) (car (gimp-image-get-channel-by-name image "Team colour")))

(define (vt-comment image)
  (let ((found (vt-try (lambda () (gimp-image-get-parasite image "gimp-comment")))))
    (if (car found) (caddr (car (cadr found))) "")))

; PNG without compression choices that matter, keeping the colour of
; transparent pixels.
(define (vt-save-png image drawable path)
  (file-png-save2 RUN-NONINTERACTIVE image drawable path path 0 9 0 0 0 0 0 0 1))

; A channel's values as a greyscale PNG.
(define (vt-save-channel image channel path)
  (gimp-edit-copy channel)
  (let ((copy (car (gimp-edit-paste-as-new-image))))
    (vt-save-png copy (vt-first-layer copy) path)
    (gimp-image-delete copy)))

; The colour map as a list of numbers. (Long texts are written straight to
; the file: Script-Fu's string ports lose characters as they grow.)
(define (vt-colormap image)
  (let* ((colormap (gimp-image-get-colormap image))
         (bytes (cadr colormap)))
    (do ((i (- (car colormap) 1) (- i 1))
         (numbers '() (cons (vector-ref bytes i) numbers)))
        ((< i 0) numbers))))

(define (vt-describe image png mask)
  (let ((layer (vt-first-layer image))
        (channel (vt-team-colour image)))
    (vt-save-png image layer png)
    (if (> channel -1) (vt-save-channel image channel mask))
    (list (cons "layer" (car (gimp-item-get-name layer)))
          (cons "layers" (car (gimp-image-get-layers image)))
          (cons "base-type" (car (gimp-image-base-type image)))
          (cons "colours" (/ (car (gimp-image-get-colormap image)) 3))
          (cons "colormap" (vt-colormap image))
          (cons "team-colour" (if (> channel -1) "yes" "no"))
          (cons "comment" (vt-comment image)))))

; Opens file with the given loader procedure (file-vantrel-load, or
; gimp-file-load to let GIMP choose by extension or content) and writes its
; layer as png and its "Team colour" channel as mask.
(define (vt-open loader file png mask facts)
  (let ((outcome (vt-try (lambda () (loader RUN-NONINTERACTIVE file file)))))
    (if (car outcome)
        (let ((image (car (cadr outcome))))
          (vt-facts facts (vt-describe image png mask))
          (gimp-image-delete image))
        (vt-failed facts outcome))))

(define (vt-thumbnail file size facts)
  (let ((outcome (vt-try (lambda () (file-vantrel-load-thumb file size)))))
    (if (car outcome)
        (let ((result (cadr outcome)))
          (vt-facts facts (list (cons "width" (cadr result)) (cons "height" (caddr result))
                                (cons "image-width" (car (gimp-image-width (car result))))
                                (cons "image-height" (car (gimp-image-height (car result))))))
          (vt-save-png (car result) (vt-first-layer (car result)) (string-append facts ".png"))
          (gimp-image-delete (car result)))
        (vt-failed facts outcome))))

(define (vt-save image out type depth mode dither facts)
  (let ((outcome (vt-try (lambda ()
                           (file-vantrel-save RUN-NONINTERACTIVE image (vt-first-layer image)
                                              out out type depth mode dither)))))
    (if (car outcome)
        (vt-facts facts (list (cons "exported" "yes")))
        (vt-failed facts outcome))))

; Opens source (any format GIMP reads) and exports it as out.
(define (vt-export source out type depth mode dither facts)
  (let ((image (car (gimp-file-load RUN-NONINTERACTIVE source source))))
    (vt-save image out type depth mode dither facts)
    (gimp-image-delete image)))

; Opens an RLE file, paints the rectangle of its "Team colour" channel with
; the value 255, writes the channel as mask and exports the image as out.
(define (vt-paint-team-colour source x y width height mask out type facts)
  (let* ((image (car (file-vantrel-load RUN-NONINTERACTIVE source source)))
         (channel (vt-team-colour image)))
    (gimp-image-select-rectangle image CHANNEL-OP-REPLACE x y width height)
    (gimp-context-set-foreground '(255 255 255))
    (gimp-drawable-edit-fill channel FILL-FOREGROUND)
    (gimp-selection-none image)
    (vt-save-channel image channel mask)
    (vt-save image out type 32 0 0 facts)
    (gimp-image-delete image)))

; Opens an RLE file and exports it as out the way File > Overwrite and
; File > Export to do: with the last values, no settings passed.
(define (vt-overwrite source out facts)
  (let* ((image (car (file-vantrel-load RUN-NONINTERACTIVE source source)))
         (outcome (vt-try (lambda ()
                            (file-vantrel-save RUN-WITH-LAST-VALS image (vt-first-layer image)
                                               out out 0 0 0 0)))))
    (vt-facts facts (if (car outcome) (list (cons "exported" "yes")) (list (cons "error" (cadr outcome)))))
    (gimp-image-delete image)))

; Describes, as vt-open does, the image that GIMP opened from its command
; line: the only one when the batch starts.
(define (vt-describe-opened png mask facts)
  (let ((outcome (vt-try (lambda () (vt-describe (aref (cadr (gimp-image-list)) 0) png mask)))))
    (vt-facts facts (if (car outcome) (cadr outcome) (list (cons "error" (cadr outcome)))))))

; vt-overwrite while the "Team colour" channel is the active drawable, as it
; is while the artist paints it: GIMP passes that channel to the export.
(define (vt-overwrite-painting-team-colour source out facts)
  (let* ((image (car (file-vantrel-load RUN-NONINTERACTIVE source source)))
         (channel (vt-team-colour image)))
    (gimp-image-set-active-channel image channel)
    (let ((outcome (vt-try (lambda ()
                             (file-vantrel-save RUN-WITH-LAST-VALS image
                                                (car (gimp-image-get-active-drawable image))
                                                out out 0 0 0 0)))))
      (vt-facts facts (if (car outcome) (list (cons "exported" "yes")) (list (cons "error" (cadr outcome)))))
      (gimp-image-delete image))))

; Opens an RLE file and saves it as out with gimp-file-save, which chooses
; the plug-in by out's extension and passes zeros for its own arguments.
(define (vt-file-save source out facts)
  (let* ((image (car (file-vantrel-load RUN-NONINTERACTIVE source source)))
         (outcome (vt-try (lambda ()
                            (gimp-file-save RUN-NONINTERACTIVE image (vt-first-layer image) out out)))))
    (vt-facts facts (if (car outcome) (list (cons "exported" "yes")) (list (cons "error" (cadr outcome)))))
    (gimp-image-delete image)))

; The recipe of most scripts: open, take the active drawable, save it, here
; as out (an RLE file, through gimp-file-save) and as png (GIMP's own PNG
; exporter). Writes what the active drawable and the "Team colour" channel
; were after opening.
(define (vt-save-active source out png facts)
  (let* ((image (car (file-vantrel-load RUN-NONINTERACTIVE source source)))
         (channel (vt-team-colour image))
         (drawable (car (gimp-image-get-active-drawable image)))
         (about (list (cons "active-is-layer" (car (gimp-item-is-layer drawable)))
                      (cons "active-channel" (car (gimp-image-get-active-channel image)))
                      (cons "team-colour-visible" (car (gimp-item-get-visible channel)))))
         (outcome (vt-try (lambda ()
                            (gimp-file-save RUN-NONINTERACTIVE image drawable out out)
                            (file-png-save-defaults RUN-NONINTERACTIVE image drawable png png)))))
    (vt-facts facts (cons (if (car outcome) (cons "exported" "yes") (cons "error" (cadr outcome)))
                          about))
    (gimp-image-delete image)))
