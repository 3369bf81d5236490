# The median of the numbers on standard input, separated by spaces or line breaks; of an even
# count, the lower of the two in the middle. Sourced by the benchmarks that report medians.
median() { tr -s ' \t' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
