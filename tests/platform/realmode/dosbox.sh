# Sourced by the scripts that run DOS programs in DOSBox: the head of a configuration file
# for a core and a speed, and a run with no window and no sound that a hung guest cannot
# keep going (DOSBox then ignores a plain TERM).

# dosbox_config_head CORE CYCLES
dosbox_config_head() {
  echo "[sdl]"
  echo "output=surface"
  echo "[dosbox]"
  echo "machine=svga_s3"
  echo "[cpu]"
  echo "core=$1"
  echo "cycles=$2"
}

# run_dosbox CONFIG LOG SECONDS
run_dosbox() {
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 "$3" \
    dosbox -conf "$1" -noconsole -exit >"$2" 2>&1 || true
}
