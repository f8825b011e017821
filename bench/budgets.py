"""The end of a bench: each figure beside its budget, and a missed budget said with the
machine's load beside it, since a loaded machine is the usual cause.

    budgets = Budgets("page")
    budgets.at_most("sample.pcx, most ms", 14.2, 33)
    return budgets.verdict()        # the exit status: 1 when a budget is missed

From a shell script, one figure a line on standard input, its fields split by tabs:

    printf 'at_most\t588554\t600000\tnoise, instructions\n' | python3 bench/budgets.py BENCH
"""
import os
import sys


def machine_load():
    """The load averages over 1, 5 and 15 minutes, and the cores this process may use."""
    try:
        with open("/proc/loadavg") as f:
            averages = " ".join(f.read().split()[:3])
    except OSError:
        averages = "unknown"
    return "load average %s on %d cores" % (averages, len(os.sched_getaffinity(0)))


class Budgets:
    def __init__(self, bench):
        self.bench = bench
        self.rows = []  # (what, figure, "at most" or "at least", budget, held)

    def at_most(self, what, figure, budget):
        self.rows.append((what, figure, "at most", budget, figure <= budget))

    def at_least(self, what, figure, budget):
        self.rows.append((what, figure, "at least", budget, figure >= budget))

    def verdict(self):
        print("%s: figures against their budgets" % self.bench)
        for what, figure, bound, budget, held in self.rows:
            print("  %-8s %s: %s (budget: %s %s)" % ("ok" if held else "MISSED", what, shown(figure), bound,
                                                    shown(budget)))
        missed = [row for row in self.rows if not row[4]]
        if missed:
            print("%s: %d budget%s missed (%s)" % (self.bench, len(missed), "" if len(missed) == 1 else "s",
                                                  machine_load()), flush=True)
            return 1
        print("%s: every budget held (%s)" % (self.bench, machine_load()), flush=True)
        return 0


def shown(number):
    if float(number).is_integer():
        return "{:,}".format(int(number))
    return ("%.3f" % number if abs(number) < 1 else "%.2f" % number).rstrip("0")


def main():
    budgets = Budgets(sys.argv[1])
    for line in sys.stdin:
        bound, figure, budget, what = line.rstrip("\n").split("\t", 3)
        getattr(budgets, bound)(what, float(figure), float(budget))
    return budgets.verdict()


if __name__ == "__main__":
    sys.exit(main())
