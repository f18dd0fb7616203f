# The help window: opening it with the document laid out, beside decoding the document alone.
tarnix_bench_if(bench_help.cpp tarnix_help)
