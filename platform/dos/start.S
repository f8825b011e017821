// Entry of the .COM at 100h, with CS = DS = ES = SS = the program's segment and SP near its
// top. The compiled code is 32-bit code addressing through ESP and EBP, and a real-mode
// address above FFFFh faults, so their high halves are cleared before any C++ runs.
	.code16
	.section .text.start, "ax"
	.globl	_start
_start:
	cld
	movzwl	%sp, %esp
	xorl	%ebp, %ebp
	movw	$__bss_start, %di	// .bss is not in the file: zero it
	movw	$__bss_end, %cx
	subw	%di, %cx
	xorb	%al, %al
	rep stosb
	movw	%sp, StackTop		// where the heap must stop short
	calll	DosMain			// does not return

	.bss
	.globl	StackTop
	.balign	2
StackTop:
	.skip	2
