# Runs a program under xvfb-run on a display of its own, large enough for the window sizes the tests
# take. Parallel runs start looking for a free display number at different places, so they rarely race
# for the same one.
exec xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 1920x1200x24" "$@"
