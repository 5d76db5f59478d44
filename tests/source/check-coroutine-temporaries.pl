#!/usr/bin/env perl
# Finds `co_await` expressions that create a temporary of class type, which GCC 12 may destroy twice
# (docs/coroutines.md). What may be awaited: a name, `*name`, `std::move(name)`, or one call whose arguments
# are names, `std::move(name)`, `this`, numbers, `true`, `false` or `nullptr`, and in an `if`, `while` or
# `switch` condition a name only. Anything else (a braced value, a lambda, a call or string inside the
# arguments, a call on a call's result) is reported.
# Usage, from the repository root: check-coroutine-temporaries.pl FILE-OR-FOLDER...; exits 1 when it reports
# anything.
use strict;
use warnings;
use File::Find;

# Forms that read as unsafe but are not: a call argument of a type without a destructor.
my %allowed = ();

my @files;
for my $place (@ARGV) {
    if (-d $place) {
        find({no_chdir => 1, wanted => sub {
            $File::Find::prune = 1 if -d $_ && m{/(build|\.git)$};
            push @files, $_ if -f $_ && /\.(cpp|h)$/;
        }}, $place);
    } else {
        push @files, $place;
    }
}

# Comments and the insides of literals go; newlines stay, so offsets still give line numbers.
sub blank { my ($text) = @_; $text =~ s/[^\n]/ /g; return $text; }
sub strip {
    my ($code) = @_;
    $code =~ s{
        (//[^\n]*) | (/\*.*?\*/) | (R"([^(\s]*)\(.*?\)\4") | ("(?:\\.|[^"\\\n])*") | ('(?:\\.|[^'\\\n])+')
    }{
        defined $1 || defined $2 ? blank($&) : '"' . blank(substr($&, 1, -1)) . '"'
    }gsex;
    return $code;
}

my $name = qr/(?:this->)?[A-Za-z_]\w*(?:(?:\.|->|::)[A-Za-z_]\w*)*/;
my $member = qr/(?:$name|\(\*$name\)(?:(?:\.|->)[A-Za-z_]\w*)+)/;
my $argument = qr/\s*(?:[*&!]*$member|std::move\(\s*$name\s*\)|-?\d[\w.']*|this)\s*/;
my $safe = qr/^(?:\*?$name|std::move\(\s*$name\s*\)|$name\s*\((?:$argument(?:,$argument)*)?\))$/;

my $found = 0;
for my $file (sort @files) {
    open(my $in, '<', $file) or die "$file: $!\n";
    my $code = strip(do { local $/; <$in> });
    close $in;
    (my $relative = $file) =~ s{^\./}{};
    while ($code =~ /\bco_await\b/g) {
        my $start = pos($code);
        my ($depth, $end) = (0, $start);
        for (; $end < length $code; ++$end) {
            my $c = substr($code, $end, 1);
            if ($c =~ /[([{]/) { ++$depth; }
            elsif ($c =~ /[)\]}]/) { last if $depth == 0; --$depth; }
            elsif ($depth == 0 && $c =~ /[;,?:]/ && substr($code, $end, 2) ne '::' && substr($code, $end - 1, 2) ne '::') { last; }
            elsif ($depth == 0 && substr($code, $end, 2) =~ /^(?:&&|\|\|)$/) { last; }
        }
        (my $operand = substr($code, $start, $end - $start)) =~ s/^\s+|\s+$//g;
        $operand =~ s/\s+/ /g;
        # In a condition, even a task awaited straight from a call (`if (co_await f(x))`) was seen to
        # resume a destroyed coroutine: only a name may be awaited there.
        my $statement = substr($code, 0, $start) =~ /([^;{}]*)$/ ? $1 : '';
        my $inCondition = 0;
        if ($statement =~ /.*\b(?:if|while|switch)\s*(\(.*)$/s) {
            my $open = $1;
            $inCondition = ($open =~ tr/(//) > ($open =~ tr/)//);
        }
        next if $operand =~ $safe && !($inCondition && $operand =~ /\)$/);
        next if grep { (my $a = $_) =~ s/\s+//g; (my $o = $operand) =~ s/\s+//g; $a eq $o }
            @{$allowed{$relative} // []};
        my $line = 1 + (substr($code, 0, $start) =~ tr/\n//);
        print "$relative:$line: co_await $operand: name the value first (docs/coroutines.md)\n";
        ++$found;
    }
}
exit($found ? 1 : 0);
