#!/usr/bin/env bash
# Fails when a part includes a header of a part above it, or when the core or the object
# formats include Qt.
# Order, lowest first: core, model, the format folders (formats/b3dcsv, formats/x, formats/obj, side by side),
# formats (the registry), pictures, pictures/decoder, lint (the check), desktop, then ui and viewer side by side.
set -euo pipefail
src="${1:?usage: layering_check.sh SRC_DIR}"
cd "$src"

status=0
forbid() {  # forbid FOLDER PATTERN WHY [EXCEPT_PREFIX]
  local hits
  hits=$(grep -rnE --include='*.h' --include='*.cpp' "$2" "$1" || true)
  if [ -n "${4:-}" ]; then hits=$(grep -v "^$4" <<<"$hits" || true); fi
  if [ -n "$hits" ]; then
    echo "$1 $3:"
    echo "$hits"
    status=1
  fi
}

forbid core '#include[[:space:]]*[<"](functionscript|model|animation|formats|lint|pictures|desktop|ui|viewer)/' "includes a higher part"
forbid core '#include[[:space:]]*<Q' "includes Qt"
forbid functionscript '#include[[:space:]]*[<"](model|animation|formats|lint|pictures|desktop|ui|viewer)/' "includes a higher part"
forbid functionscript '#include[[:space:]]*<Q' "includes Qt"
forbid model '#include[[:space:]]*[<"](animation|formats|lint|pictures|desktop|ui|viewer)/' "includes a higher part"
forbid animation '#include[[:space:]]*[<"](formats|lint|pictures|desktop|ui|viewer)/' "includes a higher part"
forbid animation '#include[[:space:]]*<Q' "includes Qt"
forbid model '#include[[:space:]]*<Q' "includes Qt"
forbid formats '#include[[:space:]]*[<"](pictures|desktop|ui|viewer)/' "includes a higher part"
forbid formats '#include[[:space:]]*<Q' "includes Qt"
# A format's folder knows the model, not the registry above it nor the other formats.
for folder in formats/*/; do
  folder=${folder%/}
  forbid "$folder" '#include[[:space:]]*"formats/[a-z]+\.h"' "includes the formats' registry part above it"
  for other in formats/*/; do
    other=${other%/}
    [ "$other" = "$folder" ] || forbid "$folder" "#include[[:space:]]*\"$other/" "includes another format's folder"
  done
done
forbid pictures '#include[[:space:]]*"(lint|desktop|ui|viewer)/' "includes a higher part"
forbid pictures '#include[[:space:]]*<QtWidgets|#include[[:space:]]*<Q(Widget|Application|MessageBox|FileDialog)>' "includes Qt Widgets"
forbid lint '#include[[:space:]]*"(desktop|ui|viewer|pictures/decoder)/' "includes a higher part"
forbid lint '#include[[:space:]]*<QtWidgets|#include[[:space:]]*<Q(Widget|Application|MessageBox|FileDialog)>' "includes Qt Widgets"
forbid desktop '#include[[:space:]]*"(lint|ui|viewer|pictures/decoder)/' "includes a higher part"
forbid ui '#include[[:space:]]*"(lint|viewer|pictures/decoder)/' "includes a part beside it"
forbid viewer '#include[[:space:]]*"(ui|pictures/decoder)/' "includes a part beside it"
# Only the helper program itself uses its decoders.
forbid pictures '#include[[:space:]]*"pictures/decoder/' "(outside decoder/) includes the helper's decoders" pictures/decoder/

if [ $status -eq 0 ]; then echo "layering: every part includes only parts below it"; fi
exit $status
