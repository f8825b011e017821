// Entry of the .COM at 100h, with CS = DS = ES = SS = the program's segment and SP near its
// top; not every DOS lowers SP when it gives a .COM less than 64 KB, so start-up does. The compiled code is 32-bit code addressing through ESP and EBP, and a real-mode
// address above FFFFh faults, so their high halves are cleared before any C++ runs.
	.code16
	.section .text.start, "ax"
	.globl	_start
_start:
	cld
	movw	2, %ax			// PSP: the first paragraph beyond the program's memory
	movw	%cs, %bx
	subw	%bx, %ax
	cmpw	$0x1000, %ax
	jae	0f
	shlw	$4, %ax			// less than 64 KB: the stack goes to the top of what is ours
	movw	%ax, %sp
0:	movzwl	%sp, %esp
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
