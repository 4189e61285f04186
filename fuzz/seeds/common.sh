# Sourced by the seed scripts that write binary seeds: takes the corpus folder from the script's
# first argument and gives hex, which writes bytes into it.

out="$1"
mkdir -p "$out"

# hex <file> <hex digits, blanks allowed>: writes the bytes.
hex() {
  local digits="${2//[[:space:]]/}" bytes=""
  while [ -n "$digits" ]; do bytes+="\x${digits:0:2}"; digits="${digits:2}"; done
  printf "$bytes" > "$out/$1"
}
